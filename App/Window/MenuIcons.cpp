/*
 * Chooses a menu entry's icon from the text of its label and renders it from a vector path.
 * PathFor does the lookup in a fixed table and For turns the path into a QIcon, so a label that
 * matches no key simply gets an empty icon. Renaming a menu entry can therefore lose its icon
 * unless the key here is changed too.
 */
#include "App/Window/MenuIcons.h"

#include <array>
#include <utility>

#include "App/Widgets/OutlineIcon.h"

namespace vc::app {

namespace {

// Pairs of label fragment and path. The search goes from top to bottom and the first fragment
// found wins, so a key contained in another entry's label must stand after that entry's own key.
// The count must match the rows: missing rows would leave empty keys, and an empty key is found in
// every label.
constexpr std::array<std::pair<std::string_view, std::string_view>, 30> Table = {{
    {"Nueva ventana", "M2.5,3.5 H13.5 V12.5 H2.5 Z M2.5,6.5 H13.5 M8,8 V11 M6.5,9.5 H9.5"},
    {"Guardar", "M3,2.5 H11.5 L13.5,4.5 V13.5 H3 Z M5.5,2.5 V6 H10.5 V2.5 M5.5,13.5 V9.5 H10.5 V13.5"},
    {"Exportar", "M8,10 V2.5 M5,5.5 L8,2.5 L11,5.5 M3,10 V13.5 H13 V10"},
    {"Importar", "M8,2.5 V10 M5,7 L8,10 L11,7 M3,10 V13.5 H13 V10"},
    {"Buscar", "M13,8 A5,5 0 1 1 8,3 M7,1 L9.5,3 L7,5"},
    {"Cerrar todo", "M2,8 A6,6 0 1 0 14,8 A6,6 0 1 0 2,8 Z M5.5,5.5 L10.5,10.5 M10.5,5.5 L5.5,10.5"},
    {"Cerrar ventana", "M3.5,3.5 L12.5,12.5 M12.5,3.5 L3.5,12.5"},
    {"Panel izquierdo", "M2.5,3 H13.5 V13 H2.5 Z M6.5,3 V13"},
    {"Panel de operativa", "M2.5,3 H13.5 V13 H2.5 Z M9.5,3 V13"},
    {"Eventos macro", "M2.5,4 H13.5 V13.5 H2.5 Z M2.5,7 H13.5 M5,2 V5 M11,2 V5"},
    {"meros de contrato", "M6,2.5 L5,13.5 M11,2.5 L10,13.5 M3,6 H13.5 M2.5,10 H13"},
    {"Footprint", "M2.5,2.5 H13.5 V13.5 H2.5 Z M8,2.5 V13.5 M2.5,8 H13.5"},
    {"Diario de trades", "M3.5,2.5 H12 V13.5 H3.5 Z M6,2.5 V13.5 M8,5.5 H10.5 M8,8 H10.5"},
    {"Replay en el gráfico", "M5,3 L12.5,8 L5,13 Z"},
    {"Replay de estrategias", "M5,4 L2.5,6.5 L5,9 M2.5,6.5 H10 A3.5,3.5 0 0 1 10,13.5 H7"},
    {"Comparación gamma", "M2.5,13.5 V9 M6,13.5 V5 M9.5,13.5 V8 M13,13.5 V3"},
    {"Griegas", "M8,2.5 L13.5,13 H2.5 Z"},
    {"Cadena de opciones", "M6,2 V14 M2.5,8.5 H6 M7.5,12 L14,4.5"},
    {"Estilo: velas", "M5,2 V14 M3,5 H7 V11 H3 Z M11.5,3.5 V12.5 M9.5,6 H13.5 V10 H9.5 Z"},
    {"Estilo: línea", "M2,12 L5.5,7.5 L8.5,10 L14,3.5"},
    {"Estilo: Heikin Ashi", "M5,3 V13 M3,6 H7 V10 H3 Z M11.5,2.5 V12 M9.5,4 H13.5 V8 H9.5 Z M2.5,14 H13.5"},
    {"POC en las velas", "M8,2 V14 M5.5,4.5 H10.5 V11.5 H5.5 Z M2.5,8 H13.5"},
    {"Restablecer vista", "M2.5,8 L8,3 L13.5,8 M4,7 V13.5 H12 V7"},
    {"Pantalla completa", "M2.5,6 V2.5 H6 M10,2.5 H13.5 V6 M13.5,10 V13.5 H10 M6,13.5 H2.5 V10"},
    {"Conexiones", "M5.5,2 V5.5 M10.5,2 V5.5 M3.5,5.5 H12.5 V8.5 A4.5,4.5 0 0 1 3.5,8.5 Z"},
    {"Activos favoritos", "M8,2 L9.9,6 L14.2,6.5 L11,9.4 L11.9,13.7 L8,11.5 L4.1,13.7 L5,9.4 L1.8,6.5 L6.1,6 Z"},
    {"indicadores", "M2.5,2.5 V13.5 H13.5 M4.5,10.5 L7.5,7 L9.5,9 L13,4.5"},
    {"Preferencias", "M2.5,5 H13.5 M2.5,11 H13.5 M10,3 V7 M6,9 V13"},
    {"Acerca de", "M8,1.5 A6.5,6.5 0 1 0 8,14.5 A6.5,6.5 0 1 0 8,1.5 Z M8,7.5 V11.5 M8,4.6 V4.8"},
    {"Atajos", "M1.5,4.5 H14.5 V11.5 H1.5 Z M4,7 H4.5 M7,7 H7.5 M10,7 H10.5 M4.5,9.5 H11.5"},
}};

}  // namespace

std::optional<std::string_view> MenuIcons::PathFor(const QString& label) {
    QString text = label;
    // Takes out the tick mark U+2713, so that a ticked entry is looked up by the same text as an
    // unticked one.
    text.remove(QChar(0x2713));
    text = text.trimmed();
    // The keys hold accented letters and are decoded as UTF-8. Case matters: "indicadores" is not
    // found in "Indicadores".
    for (const auto& [key, path] : Table)
        if (text.contains(QString::fromUtf8(key.data(), static_cast<int>(key.size())), Qt::CaseSensitive)) return path;
    return std::nullopt;
}

QIcon MenuIcons::For(const QString& label) {
    const auto path = PathFor(label);
    if (!path) return QIcon();
    // The paths are plain ASCII, so Latin-1 decoding is enough here, unlike for the keys.
    const QString text = QString::fromLatin1(path->data(), static_cast<int>(path->size()));
    QIcon icon;
    // One pixmap for normal screens and one for double density, so that Qt can pick the sharper
    // one where it is needed.
    for (double ratio : {1.0, 2.0})
        icon.addPixmap(OutlineIcon::Pixmap(text, QColor(0xc9, 0xd1, 0xd9), 16, 1.4, ratio));
    return icon;
}

}  // namespace vc::app
