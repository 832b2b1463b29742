/*
 * Answers the indicator catalogue's lookups from two constant tables. A key goes through one
 * linear search of Table, and the row found supplies either the category or the description; a
 * category name goes through Categories to get its place. The two tables are tied only by the
 * spelling of the category names, so a name changed in one has to change in the other. Both are
 * built at compile time and never modified, so the calls need no order and no locking.
 */
#include "App/Indicators/IndicatorDescriptions.h"

#include <algorithm>
#include <array>


namespace vc::app::indicators {

namespace {

// CategoryOrder hands out this order and CategoryPosition counts it from 0, so moving a name moves
// its category: "Medias y bandas" is 0 and "Utilidades" is 6. "Otros" is not among them, which is
// what makes its position -1. A new category needs a larger array size as well, since an eighth
// name in an array of seven does not compile.
constexpr std::array<std::string_view, 7> Categories = {
    "Medias y bandas", "Tendencia y volatilidad", "Osciladores", "Estructura y zonas",
    "Flujo de órdenes", "Niveles",         "Utilidades",
};

// One row of the table. The views point at string literals, which live as long as the program, so
// whatever is returned from a row can be kept without copying the text.
struct Described {
    // Compared byte for byte, so "EMA" does not find "ema". Keys must be unique: the search stops
    // at the first match, and a second row with the same key would never be reached.
    std::string_view Key;
    // Has to match an entry of Categories letter for letter, accents included. Another name would
    // still come back from CategoryOf, but CategoryPosition would give -1 for it, the same as for
    // "Otros".
    std::string_view Category;
    // Spanish text for the user. It quotes defaults of the indicators as prose, such as 1,5 times
    // the median for "ease", and nothing here ties those figures to the values in use, so a
    // changed default has to be changed in the text too.
    std::string_view Description;
};

// Rows may stand in any order, as the category order comes from Categories: "Tendencia y
// volatilidad" has position 1 yet its rows follow those of "Utilidades". The size must equal the
// number of rows. One row more than the size does not compile, while a size set too high fills the
// rest with empty rows, and a search for an empty key would then find one of them and get an empty
// category instead of "Otros".
constexpr std::array<Described, 32> Table = {{
    {"ema", "Medias y bandas",
     "Media móvil exponencial del cierre: da más peso a las velas recientes, así que reacciona antes que la SMA. Por defecto la línea es azul mientras sube y roja mientras baja. Puedes añadir varias con periodos distintos (200 y 50, o 21 y 13 en temporalidades bajas); las nuevas llevan un color fijo propio para distinguirlas."},
    {"sma", "Medias y bandas",
     "Media móvil simple del cierre: la media aritmética de las últimas N velas. Más lenta y suave que la EMA. Por defecto la línea es azul mientras sube y roja mientras baja. Puedes añadir varias con periodos distintos; las nuevas llevan un color fijo propio."},
    {"bollinger", "Medias y bandas",
     "Media simple del cierre con dos bandas a N desviaciones típicas. Las bandas se ensanchan cuando sube la volatilidad y se estrechan cuando el precio se comprime. Opcionalmente solo se muestran cuando 2 de las 3 temporalidades del HUD están en rango."},
    {"vwap", "Medias y bandas",
     "Precio medio ponderado por volumen desde el inicio de la sesión, que se reinicia cada día (por defecto), semana o mes. La sesión empieza a las 18:00 de Nueva York, como la de los futuros de CME. Con footprint cada nivel pesa lo que se negoció en él; en velas históricas sin footprint usa (máximo + mínimo + cierre) / 3 con el volumen de la vela. Es la referencia habitual del precio medio al que se ha negociado en la sesión."},
    {"elliott", "Estructura y zonas",
     "Cuenta ondas de Elliott de forma conservadora: solo dibuja los impulsos 1-2-3-4-5 que cumplen las reglas (la 2 no retrocede más allá del inicio de la 1, la 3 no es la más corta, la 4 no invade la 1) y las correcciones A-B-C que los siguen. Cuando termina un ciclo completo anuncia la onda en la que parece estar el precio (por ejemplo «Onda 3 en curso», tramo discontinuo). Los pivotes salen de un zigzag que exige un retroceso de N veces el ATR: más sensibilidad marca estructuras más pequeñas. Si el conteo es dudoso, no marca nada. Es una ayuda para localizar impulsos claros, no una predicción."},
    {"strong_ob", "Estructura y zonas",
     "Filtra los Order Blocks de Swing OB y marca solo los que suelen funcionar: aquellos seguidos de dos velas del mismo sentido, con cuerpo grande, casi sin mechas y sin retroceso de una sobre otra (un desplazamiento limpio, sin dudas). La zona dura hasta que el precio vuelve a tocarla. Puedes ajustar la mecha máxima, el retroceso permitido y el cuerpo mínimo en ATR."},
    {"range_detector", "Estructura y zonas",
     "Zonas de consolidación (port de Consolidation Zones de Flux Charts): detecta rangos por velas pequeñas y comprimidas, por ADX bajo o por un rango en el que el precio se mantiene un mínimo de velas, y los dibuja como cajas que se extienden mientras no se rompan (por mecha o por cierre). Las zonas solapadas se fusionan. Dentro de cada caja reparte el volumen comprado (abajo) y vendido (arriba) con el bid/ask real del footprint y muestra los porcentajes; opcionalmente dibuja bandas a múltiplos de la altura de la zona."},
    {"rangos_rupturas", "Estructura y zonas",
     "Estrategia Rangos y rupturas: tras un impulso fuerte busca un rango con al menos tres toques en el lado a favor y dibuja lo que haría la estrategia: la entrada en la falsa ruptura (una vela cierra fuera y la siguiente vuelve a cerrar dentro) y las órdenes limitadas en los bordes del rango, con su stop, su objetivo y cómo habrían acabado. Pensado para velas de 15 minutos."},
    {"fvg", "Estructura y zonas",
     "Fair Value Gaps: el hueco que deja un movimiento fuerte entre la primera y la tercera vela de un trío. La zona se queda dibujada hasta que el precio la rellena entera."},
    {"ifvg", "Estructura y zonas",
     "iFVG (FVG inverso): un Fair Value Gap pequeño y limpio que el precio atraviesa con decisión (en 1 o 2 velas, sin quedarse dentro ni retroceder) se invierte y pasa a ser una zona en sentido contrario. Se queda dibujado hasta que una vela cierra de vuelta al otro lado, y puedes elegir si se dibuja también el FVG del que nace."},
    {"swing_ob", "Estructura y zonas",
     "Order Blocks de swing (SwingOBDetector): regulares y ocultos (HOB), con su potencia, OB de liquidez y SuperOB (BOS interno tras el OB). La zona dura hasta el primer toque y lleva una etiqueta con la potencia."},
    {"bos", "Estructura y zonas",
     "True BOS Pullback sobre velas cerradas: detecta rupturas de estructura con pivotes configurables y marca el pullback, la vuelta del precio al nivel roto, con el círculo del toque y el texto del pullback."},
    {"smc", "Estructura y zonas",
     "Estructura de mercado estilo Smart Money Concepts (LuxAlgo): BOS y CHoCH internos y de swing, EQH/EQL, Strong/Weak High/Low y liquidez (máximos y mínimos del día, semana y mes anteriores). Sin order blocks."},
    {"key_candle", "Estructura y zonas",
     "Niveles de pivote punteados hasta que el precio los cruza. Una ruptura válida deja la línea continua, la caja del FVG, una flecha y, si lo pides, el tipo de ruptura (BOS, pivot, CHoCH, S/E). Puede marcar solo las rupturas a favor de la tendencia del HUD (al menos 2 de sus 3 indicadores). Cada vela se evalúa una vez, al cerrar."},
    {"crt", "Estructura y zonas",
     "Candle Range Theory: vela de rango, vela que la barre y cierra dentro, y vela que confirma rompiendo el extremo opuesto. Dibuja entrada, SL y TP y avisa al confirmarse. Solo uno por gráfico."},
    {"absorption", "Flujo de órdenes",
     "Absorción por mecha: marca el porcentaje y una flecha cuando una mecha domina la vela (venta absorbida si cierra arriba, compra absorbida si cierra abajo). También detecta esfuerzo/resultado (ABS): mucho volumen con poco recorrido frente a la media de las últimas velas."},
    {"trapped_traders", "Flujo de órdenes",
     "Largos y cortos atrapados: una vela alcista cuya mecha superior se negoció casi toda comprando al ask (los compradores del extremo quedan atrapados), o una vela bajista cuya mecha inferior se negoció casi toda vendiendo al bid. Solo cuenta el volumen de la mecha, y la mecha debe tener varios niveles de precio y una parte relevante del volumen de la vela. Marca la vela con una flecha y el porcentaje; L = largos atrapados, C = cortos atrapados."},
    {"ease", "Flujo de órdenes",
     "Facilidad (esfuerzo contra resultado): cuánto recorrido consigue cada lado por contrato que ejecuta. Barras delgadas sobre el volumen/delta: verdes hacia arriba para los compradores (máximo menos apertura, entre lo comprado al ask) y rojas hacia abajo para los vendedores (apertura menos mínimo, entre lo vendido al bid). 1 es lo normal frente a la mediana de las últimas velas. Con borde y color pleno cuando hay facilidad de un lado (por defecto 1,5 veces la mediana) y no hay facilidad del contrario (menos de 1 vez): poco esfuerzo y mucho resultado alcista, confirmado si no hay facilidad bajista. Necesita velas con footprint."},
    {"stacked", "Flujo de órdenes",
     "Desequilibrio diagonal en tres niveles contiguos (por defecto x3 y volumen mínimo 5). Dibuja una línea muy fina, de compras en el nivel más bajo del tramo o de ventas en el más alto, que se extiende a la derecha hasta que el precio la toca."},
    {"big_trades", "Flujo de órdenes",
     "Burbujas sobre las operaciones individuales muy mayores que la media de la sesión: verdes si compran al ask, rojas si venden al bid."},
    {"delta_divergence", "Flujo de órdenes",
     "Une pivotes de precio cuando el delta acumulado de la sesión va en contra: máximo más alto con delta que baja (bajista) o mínimo más bajo con delta que sube (alcista)."},
    {"valhalla", "Niveles",
     "Perfil de volumen de las últimas sesiones RTH: VAL, VAH y POC, máximo y mínimo, HVN y LVN, single prints, picos de delta y niveles de liquidez (pivotes anteriores sin barrer)."},
    {"gamma_levels", "Niveles",
     "Niveles de gamma (GEX) trasladados al futuro con el basis: Call Wall, Put Wall, Absolute Gamma, Zero Gamma y Large Gamma, y el régimen de gamma. Con las opciones de CBOE para S&P y Nasdaq (ES, MES, NQ, MNQ) o con la fuente DoradeTrade, que también cubre oro y bitcoin. Solo uno por gráfico."},
    {"trades_on_chart", "Utilidades",
     "Tus trades operados sobre el gráfico: flecha en la entrada (verde compra, roja venta), línea discontinua hasta la salida y, al pasar el ratón, el resultado en ticks y en $. Solo uno por gráfico."},
    {"bar_timer", "Utilidades",
     "Cuenta atrás con los minutos y segundos que faltan para cerrar la vela en curso, en una cajita abajo a la derecha. Solo uno por gráfico."},
    {"psar", "Tendencia y volatilidad",
     "Parabolic SAR de Wilder: un punto por vela que sigue al precio, por debajo mientras la tendencia es alcista y por encima mientras es bajista. Cuando el precio lo toca, la tendencia se invierte y el punto cambia de lado. Sirve para trazar stops que se acercan al precio con el tiempo."},
    {"atr_stop", "Tendencia y volatilidad",
     "Stop dinámico a N veces el ATR del cierre: por debajo del precio mientras sube (solo sube) y por encima mientras baja (solo baja). Cuando el cierre lo cruza, cambia de lado. Útil como referencia para colocar el stop-loss según la volatilidad."},
    {"adr", "Tendencia y volatilidad",
     "Rango medio diario (ADR): la media de máximo menos mínimo de los últimos días completos. Cada día dibuja su apertura y dos niveles a ± una parte del ADR, y el día en curso indica cuánto del ADR lleva recorrido. El día se corta a la hora UTC que elijas."},
    {"rsi", "Osciladores",
     "RSI (índice de fuerza relativa) de Wilder: mide de 0 a 100 si las subidas recientes pesan más que las bajadas. Por encima de 70 se considera sobrecompra y por debajo de 30 sobreventa. Se dibuja en un panel propio bajo el gráfico; trabaja con los precios reales de cierre."},
    {"stochastic", "Osciladores",
     "Estocástico: sitúa el cierre dentro del rango de las últimas velas (0 abajo, 100 arriba). %K es la línea rápida y %D su media, que hace de señal; los cruces cerca de 20 u 80 se leen como giros. Panel propio bajo el gráfico."},
    {"stoch_rsi", "Osciladores",
     "RSI-Estocástico: el estocástico aplicado al RSI en lugar de al precio. Es más sensible y oscila más deprisa entre 0 y 100, así que da más señales de sobrecompra y sobreventa que el RSI normal. Panel propio bajo el gráfico."},
    {"macd", "Osciladores",
     "MACD: diferencia entre una media exponencial rápida y otra lenta, con su línea de señal y un histograma que muestra la distancia entre ambas. Los cruces y el cambio de signo del histograma marcan cambios de impulso. Panel propio bajo el gráfico."},
}};

// Gives the row itself, or null when no row has the key, which both callers check before reading a
// field. The pointer is to constant static data, so it stays valid after the call.
const Described* Find(std::string_view key) {
    const auto it = std::find_if(Table.begin(), Table.end(), [key](const Described& d) { return d.Key == key; });
    // The iterator of std::array need not be a plain pointer, so &*it makes one of it. The end
    // test has to come first, because end() must not be dereferenced.
    return it == Table.end() ? nullptr : &*it;
}

}  // namespace

// The span views the static array, so it can be held for as long as the program runs. A caller
// that lists indicators by walking it has to handle "Otros" separately.
std::span<const std::string_view> IndicatorDescriptions::CategoryOrder() { return Categories; }

int IndicatorDescriptions::CategoryPosition(std::string_view category) {
    const auto it = std::find(Categories.begin(), Categories.end(), category);
    // The distance from the first entry is the position: "Osciladores" gives 2, and a misspelled
    // name gives -1. Since -1 is lower than 0, a caller that sorts by this number alone would put
    // the uncategorised indicators first.
    return it == Categories.end() ? -1 : static_cast<int>(it - Categories.begin());
}

// Its result can go straight into CategoryPosition: "rsi" gives "Osciladores", which gives 2, and
// a key that is in no row gives "Otros", which gives -1.
std::string_view IndicatorDescriptions::CategoryOf(std::string_view key) {
    const Described* d = Find(key);
    return d ? d->Category : Other;
}

std::string_view IndicatorDescriptions::DescriptionOf(std::string_view key) {
    const Described* d = Find(key);
    // The empty view made here has a null data() pointer, so a caller has to go by its size and
    // not hand data() to code that expects a terminated string.
    return d ? d->Description : std::string_view();
}

}  // namespace vc::app::indicators
