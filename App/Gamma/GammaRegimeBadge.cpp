/*
 * Maps a gamma status to a text, colour and tooltip and applies them to a label. The badge starts
 * hidden and holds no status of its own: each Show call replaces the whole look through LookOf and
 * then sets the visibility, so statuses may follow each other in any order.
 */
#include "App/Gamma/GammaRegimeBadge.h"

namespace vc::app::gamma {

namespace {

struct Look {
    const char* Label;
    const char* Colour;
    const char* Tip;
};

Look LookOf(GammaRegimeStatus status) {
    switch (status) {
        case GammaRegimeStatus::Loading:
            return {"Gamma …", "#7d8590", "Descargando datos de opciones de CBOE"};
        case GammaRegimeStatus::Unavailable:
            return {"Gamma n/d", "#7d8590", "No se pudo descargar la cadena de opciones; se reintenta cada minuto"};
        case GammaRegimeStatus::Positive:
            return {"Gamma + · sticky", "#2ea67a",
                    "Gamma positiva: los dealers estan largos de gamma y frenan el movimiento (rangos, vuelve al nivel)."};
        case GammaRegimeStatus::Negative:
            return {"Gamma − · volátil", "#ef5350",
                    "Gamma negativa: los dealers estan cortos de gamma y amplifican el movimiento (tendencia, mas "
                    "volatilidad)."};
        // Both end in the neutral look below; with no default case, a compiler that checks enum
        // switches can flag a status added later.
        case GammaRegimeStatus::Hidden:
        case GammaRegimeStatus::Unknown:
            break;
    }
    return {"Gamma ?", "#7d8590", "Regimen de gamma sin determinar"};
}

}  // namespace

GammaRegimeBadge::GammaRegimeBadge(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("gammaRegimeBadge"));
    setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    hide();
}

void GammaRegimeBadge::Show(GammaRegimeStatus status) {
    const Look look = LookOf(status);
    setText(QString::fromUtf8(look.Label));
    // One arg call fills both %1 marks, so text and border share the colour.
    setStyleSheet(QStringLiteral("QLabel { font-size: 12px; font-weight: 600; color: %1; border: 1px solid %1; "
                                 "border-radius: 6px; padding: 3px 10px; background: transparent; }")
                      .arg(QString::fromLatin1(look.Colour)));
    setToolTip(QString::fromUtf8(look.Tip) +
               QStringLiteral("\nEstimacion con datos de CBOE (interes abierto del dia anterior, precios retrasados) y la "
                              "convencion calls positivas / puts negativas."));
    // Hidden has received the neutral text too, which stays unseen.
    setVisible(status != GammaRegimeStatus::Hidden);
}

}  // namespace vc::app::gamma
