/*
 * Builds the two long legal texts shown to the user, filling in the maker and the web page from
 * the build's settings. Each text is formatted on its first request and then kept for the rest of
 * the run. The wording is not tied to the version constants: an edit here leaves earlier
 * acceptances in force until the matching version changes, because LegalAcceptance compares
 * versions and not texts.
 */
#include "Core/Legal/LegalTexts.h"

#include <fmt/format.h>

#include "Core/Common/BuildSettings.h"

namespace vc::core::legal {

using common::BuildSettings;

// The function-local static is initialised once even if several threads ask together, and callers
// may hold on to the returned reference.
const std::string& LegalTexts::TermsBody() {
    // Adjacent literals join with nothing between them, so a piece that breaks off mid-sentence
    // must end in its own blank. {0} is the maker, used several times from one argument, and {1}
    // the web page; a literal brace would have to be doubled.
    static const std::string text = fmt::format(
        "VeltranoCharts es un programa de análisis de mercados y envío de órdenes de {0}. Para usarlo "
        "tienes que leer y aceptar estas condiciones de uso y el aviso de riesgo.\n"
        "\n"
        "AVISO DE RIESGO\n"
        "Operar con futuros, opciones y otros derivados conlleva un riesgo elevado de pérdidas, que pueden "
        "superar el capital depositado, y no es adecuado para todos los inversores. Los resultados pasados no "
        "garantizan resultados futuros.\n"
        "\n"
        "NO ES ASESORAMIENTO\n"
        "VeltranoCharts es una herramienta de análisis y ejecución: no ofrece asesoramiento de inversión ni "
        "recomienda operaciones. Sus gráficos, indicadores, alertas, niveles, estadísticas y estrategias son "
        "información de apoyo y no garantizan ningún resultado.\n"
        "\n"
        "RESPONSABILIDAD DEL USUARIO\n"
        "Tú decides qué operar y envías las órdenes. Eres el único responsable de las órdenes enviadas desde tu "
        "cuenta, incluidas las de cualquier estrategia o función automática que actives, y debes vigilar tus "
        "posiciones y tus órdenes de protección.\n"
        "\n"
        "DATOS Y EJECUCIÓN\n"
        "Los datos de mercado, las posiciones y la ejecución dependen del bróker, de la conexión y de terceros: "
        "pueden llegar tarde, incompletos o erróneos, o interrumpirse. {0} no responde de esos cortes, retrasos "
        "o errores.\n"
        "\n"
        "SIN GARANTÍA\n"
        "El programa se ofrece tal cual, sin garantía de que funcione sin errores ni interrupciones. En la medida "
        "en que la ley lo permita, {0} no responde de las pérdidas o daños derivados de su uso, de sus fallos ni "
        "de las decisiones de inversión tomadas con él.\n"
        "\n"
        "Estas condiciones se rigen por la legislación española. El aviso legal y las condiciones completas "
        "pueden leerse en la web de {0}: {1}",
        BuildSettings::Maker, BuildSettings::WebPage);
    return text;
}

const std::string& LegalTexts::OrderRiskBody() {
    // Has one argument, the maker, and quotes button labels word for word, so renaming a button
    // means changing this text as well.
    static const std::string text = fmt::format(
        "Al activar el envío de órdenes, VeltranoCharts podrá enviar órdenes a tu cuenta real con cada pulsación "
        "de «Comprar», «Vender», «BE» o «Close» y con las funciones automáticas que actives.\n"
        "\n"
        "Las órdenes se ejecutan en mercados reales y pueden causar pérdidas, incluso superiores al capital de la "
        "cuenta. Un fallo del programa, de la conexión o del bróker puede dejar una orden sin enviar, enviarla dos "
        "veces o enviarla con retraso.\n"
        "\n"
        "Solo tú respondes de las órdenes enviadas desde tu cuenta y de sus consecuencias; {0} no responde de las "
        "pérdidas que resulten.\n"
        "\n"
        "Empieza con tamaños pequeños, revisa cada orden y no dejes ninguna posición sin vigilancia ni sin orden "
        "de protección.",
        BuildSettings::Maker);
    return text;
}

}  // namespace vc::core::legal
