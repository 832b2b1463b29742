/*
 * Feeds known counts and durations to RenderLoad and compares the two Spanish log lines that
 * TakeReport builds from them. The counters are static and shared by the tests, so each test first
 * calls TakeReport to empty them. Rates are counts divided by a ten-second period, whatever time
 * the test really took.
 */
#include <gtest/gtest.h>

#include "Core/Diagnostics/RenderLoad.h"

namespace vc::core::diagnostics::render_load_test {

constexpr std::int64_t Ms = 1'000'000;  // ticks

TEST(RenderLoadTest, LinesFromFedCounters) {
    RenderLoad::TakeReport();  // whatever an earlier test left
    for (int i = 0; i < 30; ++i) RenderLoad::CountRepaintRequest(599, 123456);
    for (int i = 0; i < 10; ++i) RenderLoad::CountRepaintRequest(118, 7);
    // 20 + 5 frames in ten seconds give 2,5 per second. Their paint time is 20 x 4 + 5 x 10 = 130
    // ms: 5,2 ms on average and 1,3 % of the period, shown as 1 %.
    for (int i = 0; i < 20; ++i) RenderLoad::Record(4 * Ms, 123456);
    for (int i = 0; i < 5; ++i) RenderLoad::Record(10 * Ms, 7);
    for (int i = 0; i < 3; ++i) RenderLoad::NoteTextureReuse();
    RenderLoad::NotePointerMove(2 * Ms);
    RenderLoad::NotePointerMove(1 * Ms);
    RenderLoad::NotePrepare(3 * Ms);
    RenderLoad::NotePrepare(7 * Ms);
    RenderLoad::NoteUiDelay(1 * Ms);
    RenderLoad::NoteUiDelay(5 * Ms);
    const auto lines = RenderLoad::TakeReport();
    ASSERT_TRUE(lines);
    // Views are shown by the last three digits of their id, so 123456 becomes #456. Per-view rates
    // are rounded: 5 frames in ten seconds are 0,5 and print as 1, while 3 texture reuses are 0,3
    // and print as 0.
    EXPECT_EQ(lines->first,
              "Render: 2,5 fotogramas/s (#7: 1 fot/s de 1 pet/s, #456: 2 fot/s de 3 pet/s), 0 reutilizados de la textura, "
              "dibujo propio 5,2 ms de media (peor 10 ms), ocupa 1 % del hilo de render. Peticiones de repintado por "
              "origen: linea 599: 3,0/s, linea 118: 1,0/s");
    EXPECT_EQ(lines->second,
              "Interfaz: 0 movs de raton/s (1,50 ms c/u, 0 % del hilo); preparar fotograma 5,0 ms de media (peor 7); "
              "retraso de entrada 3,0 ms de media (peor 5).");
}

TEST(RenderLoadTest, SevenOriginsListSixByCountThenFirstSeen) {
    RenderLoad::TakeReport();
    // Origin 101, with a single request, is the seventh and drops out. Origins 103 and 104 tie at
    // 3 and keep the order in which they were first counted.
    const int counts[] = {5, 1, 7, 3, 3, 9, 2};
    for (int origin = 0; origin < 7; ++origin)
        for (int i = 0; i < counts[origin]; ++i) RenderLoad::CountRepaintRequest(100 + origin, 1);
    RenderLoad::Record(Ms, 1);
    const auto lines = RenderLoad::TakeReport();
    ASSERT_TRUE(lines);
    EXPECT_TRUE(lines->first.ends_with(
        "linea 105: 0,9/s, linea 102: 0,7/s, linea 100: 0,5/s, linea 103: 0,3/s, linea 104: 0,3/s, linea 106: 0,2/s"))
        << lines->first;
}

TEST(RenderLoadTest, NoFrameLogsNothingAndResetsEverything) {
    RenderLoad::TakeReport();
    RenderLoad::CountRepaintRequest(1, 1);
    RenderLoad::NotePointerMove(50 * Ms);
    RenderLoad::NoteUiDelay(80 * Ms);
    RenderLoad::NoteTextureReuse();
    // Without a recorded frame there is no report, but the call still clears the counters: the
    // next report shows no origin 1 and neither the 50 ms nor the 80 ms.
    EXPECT_FALSE(RenderLoad::TakeReport());
    RenderLoad::Record(2 * Ms, 1);
    const auto lines = RenderLoad::TakeReport();
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->first,
              "Render: 0,1 fotogramas/s (#1: 0 fot/s de 0 pet/s), 0 reutilizados de la textura, dibujo propio 2,0 ms de "
              "media (peor 2 ms), ocupa 0 % del hilo de render. Peticiones de repintado por origen: ");
    EXPECT_EQ(lines->second,
              "Interfaz: 0 movs de raton/s (0,00 ms c/u, 0 % del hilo); preparar fotograma 0,0 ms de media (peor 0); "
              "retraso de entrada 0,0 ms de media (peor 0).");
}

}  // namespace vc::core::diagnostics::render_load_test
