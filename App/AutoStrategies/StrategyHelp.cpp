/*
 * Finds the Spanish help text for a field label and shows it in a balloon of its own instead of
 * the toolkit's tooltip. Explain looks the label up through For, stores the text as the control's
 * tooltip and attaches a HelpBalloon, which watches the control's events. Entering the control
 * starts a timer whose expiry shows the balloon; leaving it, hiding it or pressing a mouse button
 * on it cancels both. The tooltip property is the link between the two halves, so the balloon
 * shows whatever it holds at that moment.
 */
#include "App/AutoStrategies/StrategyHelp.h"

#include <array>
#include <utility>

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace vc::app::autostrategies {

namespace {

using Row = std::pair<std::string_view, std::string_view>;

// Each row pairs the start of a label with its text. For returns the first match, so a prefix that
// begins another row's prefix has to come after it. The size must equal the number of rows: with
// more rows it does not compile, and with fewer the spare rows would have empty prefixes, which
// match labels that no earlier row did.
constexpr std::array<Row, 24> HelpTable{{
    {"Contratos por orden",
     "Cuántos contratos tiene cada orden de entrada. Cada Strong OB nuevo genera una orden independiente con este "
     "tamaño (máximo 20)."},
    {"Objetivo (R",
     "Distancia del objetivo desde la entrada, medida en múltiplos del riesgo. El riesgo es la distancia de la "
     "entrada al stop (la mitad del OB). Con R = 1 el objetivo queda tan lejos como el stop; con R = 3, el triple."},
    {"Velas máx. sin ejecutar",
     "Si el límite no se ejecuta en este número de velas desde que se colocó, se cancela (caduca). Evita dejar "
     "órdenes viejas lejos del precio."},
    {"Horario",
     "Tramos del día, en hora de Madrid, en los que la estrategia puede colocar órdenes. Al terminar cada tramo se "
     "cancelan todas las órdenes pendientes. Las posiciones ya abiertas conservan su stop y su objetivo."},
    {"Órdenes vivas máx.",
     "Tope de órdenes de entrada pendientes a la vez. Si llega una señal nueva con el tope lleno, se cancela la más "
     "antigua para hacer sitio."},
    {"Órdenes nuevas por vela",
     "Máximo de órdenes nuevas que se colocan al cerrar cada vela. Es un freno antiametralleta: evita lanzar muchas "
     "a la vez cuando salen varios OB juntos."},
    {"Pérdida diaria máx.",
     "Si la pérdida del día alcanza este importe en dólares, la estrategia se detiene y cancela lo pendiente hasta "
     "el día siguiente. 0 = sin límite."},
    {"Margen por contrato",
     "Margen que se reserva por contrato al calcular cuántas órdenes caben con el disponible de la cuenta "
     "(disponible menos el margen de lo ya abierto). 0 = no limitar por fondos, solo por el tope de órdenes."},
    {"Mecha máxima",
     "Cada una de las dos velas del patrón puede tener como mucho este porcentaje de su rango en mechas. Cuanto más "
     "bajo, más limpio y exigente es el patrón."},
    {"Retroceso máximo",
     "Máximo que puede retroceder el precio entre las dos velas del patrón, como porcentaje del cuerpo de la "
     "primera. Cuanto más bajo, menos dudas entre las dos velas."},
    {"Cuerpo mínimo",
     "Tamaño mínimo del cuerpo de cada vela del patrón, medido en veces el ATR (la volatilidad media reciente). "
     "Filtra movimientos pequeños."},
    {"Tamaño mínimo OB", "Tamaño mínimo del bloque de órdenes, en ticks. Los OB más pequeños se descartan."},
    {"Carpeta de ticks", "Carpeta con los ficheros de ticks guardados, uno por día (INSTRUMENTO_aaaammdd.bin)."},
    {"Instrumento",
     "Instrumento cuyos ticks se usan. Debe coincidir con el prefijo de los ficheros de la carpeta (por ejemplo "
     "MES)."},
    {"Desde", "Primer día del rango simulado."},
    {"Hasta", "Último día del rango simulado."},
    {"Velas de",
     "Temporalidad de las velas sobre las que se detectan los Strong OB. La estrategia real usa la temporalidad del "
     "gráfico donde la actives."},
    {"Tamaño del tick", "Movimiento mínimo del precio (0,25 en ES y MES)."},
    {"Valor del punto",
     "Dólares por punto de un contrato: 5 $ en MES, 50 $ en ES. Con el tick de 0,25 cada tick vale 1,25 $ en MES."},
    {"Capital inicial",
     "Capital de partida de la simulación. Junto con el margen por contrato decide cuántas órdenes caben; si no "
     "cubre el margen de un contrato no se coloca ninguna."},
    {"Comisión por lado",
     "Comisión en dólares por contrato y por cada lado de la operación (entrada y salida). Cada operación completa "
     "paga el doble."},
    {"Ticks que debe atravesar el límite",
     "Ticks que el precio debe pasar más allá del límite de entrada para darla por ejecutada. 0 = basta con tocarlo "
     "(optimista); 1 = debe atravesarlo un tick (más realista, porque en la cola real no siempre te llenan)."},
    {"Ticks que debe atravesar el objetivo",
     "Ticks que el precio debe pasar más allá del objetivo para darlo por ejecutado. 0 = basta con tocarlo "
     "(optimista)."},
    {"Deslizamiento del stop",
     "Ticks de peor precio al ejecutarse el stop, porque sale a mercado cruzando el spread. 1 es un valor razonable."},
}};

QString Utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Shows the control's tooltip as a wrapped balloon below it, sooner than the toolkit would.
class HelpBalloon final : public QObject {
public:
    // As a child of the control this object is destroyed with it, so Explain can create it and
    // keep no pointer.
    explicit HelpBalloon(QWidget* control) : QObject(control), control_(control) {
        delay_.setSingleShot(true);
        delay_.setInterval(StrategyHelp::BalloonDelayMs);
        QObject::connect(&delay_, &QTimer::timeout, this, [this] { Show(); });
        control->installEventFilter(this);
    }
    // The label is a top-level window without a parent, so nothing else deletes it. If it was
    // never shown, the pointer is null and the delete does nothing.
    ~HelpBalloon() override { delete balloon_.data(); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != control_) return false;
        switch (event->type()) {
            // start() on a running timer begins the wait again; leaving within the 250 ms stops it
            // and no balloon appears.
            case QEvent::Enter: delay_.start(); break;
            case QEvent::Leave:
            case QEvent::Hide:
            case QEvent::MouseButtonPress:
                delay_.stop();
                if (balloon_) balloon_->hide();
                break;
            case QEvent::ToolTip: return true;  // the balloon shows it instead
            default: break;
        }
        // The filter only listens here: false lets the control handle the event as usual,
        // including the click that hid the balloon.
        return false;
    }

private:
    void Show() {
        if (!control_->isVisible() || control_->toolTip().isEmpty()) return;
        // The label is made on first use and then reused, so fields nobody points at cost no
        // window.
        if (!balloon_) {
            balloon_ = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
            balloon_->setWordWrap(true);
            balloon_->setMaximumWidth(StrategyHelp::BalloonWidth);
            balloon_->setStyleSheet(QStringLiteral("QLabel { background: #222933; color: #e8ecf1; border: 1px solid "
                                                   "#2c3440; padding: 6px 8px; font-size: 12px; }"));
        }
        balloon_->setText(control_->toolTip());
        // With the width fixed first, adjustSize() works out the height the wrapped text needs at
        // 340. Doing it after setText also lets the balloon shrink for a shorter text.
        balloon_->setFixedWidth(StrategyHelp::BalloonWidth);
        balloon_->adjustSize();
        balloon_->move(control_->mapToGlobal(QPoint(0, control_->height() + 2)));
        balloon_->show();
    }

    QWidget* control_;
    QTimer delay_;
    QPointer<QLabel> balloon_;
};

}  // namespace

std::optional<std::string_view> StrategyHelp::For(std::string_view label) {
    const QString wanted = Utf8(label);
    // For example "Objetivo (R, medido desde la entrada)" starts with "Objetivo (R" and gets that
    // row. The returned view points at a string literal, so it stays valid for the life of the
    // program.
    for (const auto& [prefix, text] : HelpTable)
        if (wanted.startsWith(Utf8(prefix), Qt::CaseInsensitive)) return text;
    return std::nullopt;
}

QWidget* StrategyHelp::Explain(QWidget* control, std::string_view label) {
    const std::optional<std::string_view> text = For(label);
    // An unknown label or a null control passes through untouched, so callers can wrap a field
    // without checking that a text exists.
    if (!text || !control) return control;
    control->setToolTip(Utf8(*text));
    new HelpBalloon(control);
    return control;
}

}  // namespace vc::app::autostrategies
