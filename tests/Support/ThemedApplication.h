#pragma once
// The program's theme (style, palette, font, style sheet) on the test application while the guard
// lives, for pictures that look like the program; the test's own look comes back afterwards.
// Make the widgets after the guard.

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include "App/Styles/Theme.h"

namespace vc::test {

class ThemedApplication {
public:
    ThemedApplication()
        : app_(*qobject_cast<QApplication*>(QCoreApplication::instance())),
          palette_(QApplication::palette()),
          font_(QApplication::font()),
          sheet_(app_.styleSheet()),
          style_(QApplication::style()->name()) {
        vc::app::styles::Theme::Apply(app_);
    }
    ~ThemedApplication() {
        app_.setStyleSheet(sheet_);
        QApplication::setStyle(QStyleFactory::create(style_));
        QApplication::setPalette(palette_);
        QApplication::setFont(font_);
    }
    ThemedApplication(const ThemedApplication&) = delete;
    ThemedApplication& operator=(const ThemedApplication&) = delete;

private:
    QApplication& app_;
    QPalette palette_;
    QFont font_;
    QString sheet_;
    QString style_;
};

}  // namespace vc::test
