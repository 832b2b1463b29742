/*
 * Pins down the update manifest from end to end: how versions are ordered, which JSON texts parse
 * and which error the others give, how a manifest is written, and how publishing turns a build
 * into a folder whose latest.json parses back to the same manifest. Smaller tests cover the
 * platform URLs, channel names, release notes and the skipped version. Error messages are compared
 * in full, so rewording one breaks a test here. Tests that touch the disk do so in a TempFolder of
 * their own, and no test depends on another.
 */
#include <gtest/gtest.h>

#include <string>

#include "Core/Updates/ReleaseNotes.h"
#include "Core/Updates/SkippedVersionStore.h"
#include "Core/Updates/UpdateChannels.h"
#include "Core/Updates/UpdateFormatError.h"
#include "Core/Updates/UpdateManifest.h"
#include "Core/Updates/UpdatePlatforms.h"
#include "Support/FileText.h"
#include "Support/Saved.h"
#include "Support/TempFolder.h"

namespace vc::core::updates::update_manifest_test {

TEST(UpdateManifestTest, VersionPrecedence) {
    struct Case {
        const char* A;
        const char* B;
        int Expected;
    };
    // Numeric parts compare as numbers, so 1.10 beats 1.9, and missing parts count as zero. A
    // pre-release sorts below its release; inside it, numeric identifiers compare by value (rc.10
    // over rc.9) and sort below alphabetic ones, and the longer list wins when the shared part is
    // equal. Whatever follows + is ignored.
    const Case cases[] = {
        {"1.2", "1.2.0", 0},
        {"1.10", "1.9", 1},
        {"2.0.0-beta.2", "2.0.0-beta.1", 1},
        {"2.0.0-beta.2", "2.0.0", -1},
        {"1.0.0-alpha", "1.0.0-alpha.1", -1},
        {"1.0.0-1", "1.0.0-alpha", -1},
        {"1.0.0+build7", "1.0.0", 0},
        {"01.002", "1.2", 0},
        {"1.0.0-rc.10", "1.0.0-rc.9", 1},
        {"1.0.0-B", "1.0.0-a", -1},  // ordinal
        {"3", "2.99.99", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UpdateManifest::Compare(c.A, c.B), c.Expected) << c.A << " vs " << c.B;
        // Swapping the arguments must flip the sign exactly, so Compare has to return -1, 0 or 1
        // and not just any negative or positive number.
        EXPECT_EQ(UpdateManifest::Compare(c.B, c.A), -c.Expected) << c.B << " vs " << c.A;
    }
    EXPECT_TRUE(UpdateManifest::IsNewer("1.10", "1.9"));
    EXPECT_FALSE(UpdateManifest::IsNewer("1.2", "1.2.0"));
}

TEST(UpdateManifestTest, InvalidVersionsAreFormatErrors) {
    // The bad texts cover a letter prefix, empty numeric and pre-release parts, an underscore,
    // blanks on either side, and 2147483648, one more than a signed 32-bit integer holds.
    for (const char* bad : {"v1.2", "1..2", "1.2-", "1.2-beta..1", "1.2-beta_1", "", "1.-2", " 1.2", "1.2 ", "2147483648"}) {
        EXPECT_FALSE(UpdateManifest::Split(bad)) << bad;
        try {
            // Split reports a bad text with an empty result, while Compare throws. The message
            // quotes the text untouched, blanks included.
            UpdateManifest::Compare(bad, "1.0");
            ADD_FAILURE() << bad;
        } catch (const UpdateFormatError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Version no valida: '") + bad + "'");
        }
    }
    // The largest part that fits still splits. Only the first hyphen separates the pre-release, so
    // a-b.c keeps its own.
    EXPECT_TRUE(UpdateManifest::Split("2147483647.0-a-b.c"));
}

TEST(UpdateManifestTest, ParseTable) {
    struct Case {
        const char* Text;
        const char* Error;  // null: parses
    };
    // A required field that is missing, empty or of the wrong type gives the same error as a root
    // that is not an object. Notes may be absent or null. Trailing commas and comments count as
    // invalid JSON.
    const Case cases[] = {
        {R"({"version":"1.2.0","installer":"VeltranoCharts-1.2.0.tar.gz","sha256":"ABCdef","notes":"Hola ñ"})", nullptr},
        {R"({"version":"1.2.0","installer":"a.tar.gz","sha256":"ab","notes":null})", nullptr},
        {R"({"version":"1.2.0","installer":"a.tar.gz","sha256":"ab"})", nullptr},
        {R"({"version":1.2,"installer":"a.tar.gz","sha256":"ab"})", "El manifiesto de actualizacion esta incompleto"},
        {R"({"version":"1.2","installer":"a.tar.gz","sha256":""})", "El manifiesto de actualizacion esta incompleto"},
        {R"({"version":"1.2","sha256":"ab"})", "El manifiesto de actualizacion esta incompleto"},
        {R"(["1.2"])", "El manifiesto de actualizacion esta incompleto"},
        {R"({"version":"1.2",})", "El manifiesto de actualizacion no es JSON valido"},
        {R"({"version":"1.2" /* c */})", "El manifiesto de actualizacion no es JSON valido"},
        {R"({"version":"x1","installer":"a.tar.gz","sha256":"ab"})", "Version no valida: 'x1'"},
        {R"({"version":"1.2","installer":"sub/a.tar.gz","sha256":"ab"})",
         "El instalador del manifiesto debe ser un nombre de fichero, sin carpetas"},
        {R"({"version":"1.2","installer":"..","sha256":"ab"})",
         "El instalador del manifiesto debe ser un nombre de fichero, sin carpetas"},
    };
    for (const Case& c : cases) {
        if (!c.Error) {
            EXPECT_NO_THROW(UpdateManifest::Parse(c.Text)) << c.Text;
            continue;
        }
        try {
            UpdateManifest::Parse(c.Text);
            ADD_FAILURE() << c.Text;
        } catch (const UpdateFormatError& e) {
            EXPECT_EQ(std::string(e.what()), c.Error) << c.Text;
        }
    }
    // Rows 0 and 1 are reused by index, so they must stay first. Parse lowercases the hash, ABCdef
    // to abcdef, and turns null notes into an empty string.
    const UpdateManifest m = UpdateManifest::Parse(cases[0].Text);
    EXPECT_EQ(m, (UpdateManifest{"1.2.0", "VeltranoCharts-1.2.0.tar.gz", "abcdef", "Hola ñ"}));
    EXPECT_EQ(UpdateManifest::Parse(cases[1].Text).Notes, "");
}

TEST(UpdateManifestTest, ToJsonKeepsKeyOrderAndRawUtf8AndParsesBack) {
    const UpdateManifest m{"2.0.0-beta.1", "VeltranoCharts-2.0.0-beta.1.tar.gz", "00ff", "Gráficos más rápidos"};
    // Compared byte for byte: two-space indent, this key order, no final newline and accented
    // letters left unescaped.
    EXPECT_EQ(m.ToJson(), "{\n  \"version\": \"2.0.0-beta.1\",\n  \"installer\": \"VeltranoCharts-2.0.0-beta.1.tar.gz\",\n"
                          "  \"sha256\": \"00ff\",\n  \"notes\": \"Gráficos más rápidos\"\n}");
    EXPECT_EQ(UpdateManifest::Parse(m.ToJson()), m);
}

TEST(UpdateManifestTest, Sha256OfKnownTexts) {
    EXPECT_EQ(UpdateManifest::Sha256OfBytes(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // Digests are lowercase hex, the same form Parse gives the manifest's hash, so the two can be
    // compared as plain strings.
    EXPECT_EQ(UpdateManifest::Sha256OfBytes("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    test::TempFolder folder;
    test::WriteAll(folder / "abc", "abc");
    EXPECT_EQ(UpdateManifest::Sha256Of(folder / "abc"), UpdateManifest::Sha256OfBytes("abc"));
}

TEST(UpdateManifestTest, UrlInAndChannels) {
    // Slashes at the end of the base and around the platform are stripped before a single one
    // joins them. With an empty platform nothing is joined, and the base still loses its slash.
    EXPECT_EQ(UpdatePlatforms::UrlIn("https://s.example/upd/", "linux"), "https://s.example/upd/linux");
    EXPECT_EQ(UpdatePlatforms::UrlIn("https://s.example/upd//", "/linux/"), "https://s.example/upd/linux");
    EXPECT_EQ(UpdatePlatforms::UrlIn("https://s.example/upd/", ""), "https://s.example/upd");
    // The name is trimmed and lowercased before it is looked up; an unknown or empty one falls
    // back to stable.
    EXPECT_EQ(UpdateChannels::Normalize("  BETA "), "beta");
    EXPECT_EQ(UpdateChannels::Normalize("nightly"), "stable");
    EXPECT_EQ(UpdateChannels::Normalize(""), "stable");
}

TEST(UpdateManifestTest, PublishReplacesOlderArchivesAndWritesTheManifest) {
    test::TempFolder folder;
    test::WriteAll(folder / "build.tar.gz", "nuevo");
    const auto out = folder.Path() / "publicadas";
    std::filesystem::create_directories(out);
    test::WriteAll(out / "VeltranoCharts-1.0.0.tar.gz", "viejo");
    // The lowercase name checks that older archives are found whatever their case, while notas.txt
    // checks that unrelated files are left alone.
    test::WriteAll(out / "veltranocharts-0.9.tar.gz", "viejo");
    test::WriteAll(out / "notas.txt", "se queda");
    const UpdateManifest m{"1.1.0", "VeltranoCharts-1.1.0.tar.gz", UpdateManifest::Sha256OfBytes("nuevo"), ""};
    m.Publish(folder / "build.tar.gz", out);
    EXPECT_FALSE(std::filesystem::exists(out / "VeltranoCharts-1.0.0.tar.gz"));
    EXPECT_FALSE(std::filesystem::exists(out / "veltranocharts-0.9.tar.gz"));
    EXPECT_TRUE(std::filesystem::exists(out / "notas.txt"));
    // The published file takes its name from the manifest, not from the build.tar.gz it was copied
    // from.
    EXPECT_EQ(test::ReadAll(out / "VeltranoCharts-1.1.0.tar.gz"), "nuevo");
    EXPECT_EQ(UpdateManifest::Parse(test::ReadAll(out / "latest.json")), m);
}

TEST(UpdateManifestTest, ReleaseNotesOfOneVersion) {
    const std::string notes =
        "# Novedades\r\n## Version 1.3 (1.3.0)\nOtra cosa\n## **Version 1.2** (1.2.0)   \n- `Rápido`\n### Detalle\n\n\n\nFin\n"
        "## Version 1.1 (1.1.0)\nViejo\n";
    // The section runs from the heading that names 1.2.0 to the next ## heading; the ### line
    // stays inside it. Marks are removed, three blank lines shrink to one, and the blanks that end
    // the heading survive.
    EXPECT_EQ(ReleaseNotes::ForVersion(notes, "1.2.0"), "Version 1.2 (1.2.0)   \n- Rápido\nDetalle\n\nFin");
    EXPECT_EQ(ReleaseNotes::ForVersion(notes, "9.9"), ReleaseNotes::NoNotes);
    EXPECT_EQ(ReleaseNotes::PlainText("## **A**\n\n\n\nB `c`"), "A\n\nB c");
}

TEST(UpdateManifestTest, SkippedVersionStoreReadsTrimmedAndEmptyWithoutFile) {
    test::TempFolder folder;
    const SkippedVersionStore store(folder.Path() / "ajustes");
    // The test has not written any file yet, and reading then gives an empty string instead of an
    // error.
    EXPECT_EQ(store.Read(), "");
    store.Skip("1.4.0");
    EXPECT_EQ(store.Read(), "1.4.0");  // in use while it is written
    EXPECT_EQ(test::ReadSaved(folder.Path() / "ajustes" / "skipped_update.txt"), "1.4.0");
    // Changing the file behind the store's back shows that Read goes to the disk again rather than
    // returning what Skip was given.
    test::WriteAll(folder.Path() / "ajustes" / "skipped_update.txt", "  1.5.0\n");
    EXPECT_EQ(store.Read(), "1.5.0");
}

}  // namespace vc::core::updates::update_manifest_test
