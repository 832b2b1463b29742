// A label that keeps the size it is given: its text in the lines that height holds, the last one
// cut with "…" when the text is longer, and the whole text then in its tooltip.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QString>
#include <QToolTip>

#include "App/Widgets/FittedText.h"
#include "Support/ThemedApplication.h"

namespace fitted_text_test {

using vc::app::FittedText;

TEST(FittedTextTest, TheTextTakesTheLinesItsHeightHoldsAndALongerOneEndsCut) {
    const vc::test::ThemedApplication theme;
    const QString sentence = QStringLiteral("Big Trades: no hay nada que marcar en las velas cargadas; se dibujará cuando lo haya");
    const struct {
        QString Text;
        int Width;
        int Lines;  // room for
        int Shown;
        bool Cut;
    } cases[] = {
        {QStringLiteral("Workspace guardado"), 400, 2, 1, false},
        {sentence, 2000, 2, 1, false},
        {sentence, 330, 2, 2, false},
        {sentence + u' ' + sentence, 330, 2, 2, true},
        {sentence, 330, 1, 1, true},
        {QString(), 330, 2, 0, false},
    };
    for (const auto& c : cases) {
        FittedText label;
        label.setText(c.Text);
        const QFontMetrics metrics(label.font());
        label.resize(c.Width, metrics.lineSpacing() * c.Lines + metrics.lineSpacing() / 2);
        const QStringList lines = label.ShownLines();
        SCOPED_TRACE(c.Text.toStdString() + " in " + std::to_string(c.Width) + " px, " + std::to_string(c.Lines) + " lines");
        EXPECT_EQ(lines.size(), c.Shown);
        EXPECT_EQ(label.Cut(), c.Cut);
        EXPECT_EQ(label.text(), c.Text);  // the whole text, whatever is shown
        for (const QString& line : lines) EXPECT_LE(metrics.horizontalAdvance(line), c.Width) << line.toStdString();
        if (c.Cut) {
            EXPECT_TRUE(lines.back().endsWith(QChar(0x2026))) << lines.back().toStdString();
        } else {
            EXPECT_EQ(lines.join(u' '), c.Text.simplified());
        }
        // The whole text when the pointer rests on a cut one.
        label.show();
        QHelpEvent rest(QEvent::ToolTip, QPoint(4, 4), label.mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(&label, &rest);
        EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), c.Cut ? c.Text : QString());
        QToolTip::hideText();
    }
}

// In a row of a window, however long its text, the row keeps its height and the label its place.
TEST(FittedTextTest, ItsTextNeverMakesTheRowItLiesInTaller) {
    const vc::test::ThemedApplication theme;
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    auto* label = new FittedText();
    layout->addWidget(new QLineEdit());
    layout->addWidget(label, 1);
    column->addWidget(row);
    column->addWidget(new QWidget(), 1);
    window.resize(400, 300);
    window.show();
    QCoreApplication::processEvents();
    const QRect rowPlace = row->geometry();
    const QRect labelPlace = label->geometry();
    for (const QString& text : {QStringLiteral("Workspace guardado"),
                                QStringLiteral("No se pudo leer la carpeta de actualizaciones (/tmp/") + QString(160, u'x') +
                                    QStringLiteral("/no-such-updates). Comprueba que está disponible.")}) {
        label->setText(text);
        QCoreApplication::processEvents();
        EXPECT_EQ(row->geometry(), rowPlace) << text.toStdString();
        EXPECT_EQ(label->geometry(), labelPlace) << text.toStdString();
    }
    EXPECT_TRUE(label->Cut());
}

}  // namespace fitted_text_test
