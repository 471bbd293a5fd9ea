// The Debian packages made from this build tree: what they declare, what
// they hold, and that the programs and manual pages in them work once
// unpacked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/scan_fixtures.h"
#include "cli_runner.h"

namespace korvane::cli_testing {
namespace {

namespace fs = std::filesystem;
using fixtures::Bytes;
using namespace korvane::testing;

// The packages are made and unpacked once for all the checks: cpack runs the
// install rules and dpkg-shlibdeps, which take seconds. All three are
// unpacked into one tree, as they stand once installed together.
struct Packages {
  // The .deb files and the unpacked tree both lie under this directory, so the paths in debs and
  // root hold only while it exists.
  fixtures::ScratchDir scratch;
  // Also stays empty when dpkg fails on a package or the number of packages is wrong: it is filled
  // last, and made() relies on that.
  std::map<std::string, std::string> debs;  // package name -> .deb, empty when cpack failed
  std::string root;                         // where dpkg -x unpacked them
  std::string log;                          // what went wrong
};

// The names the tests look up in debs; packages() compares its size with the number of packages
// found.
const std::vector<std::string> kPackages = {"korvane-cli", "korvane-decoders", "korvane"};

// The lambda runs on the first call and its result is kept for the whole program, so a failed run
// is not repeated by later tests either. It records a failure in log instead of asserting, because
// gtest's ASSERT macros need a function returning void; each test reports the log through made().
const Packages& packages() {
  static const std::unique_ptr<Packages> made = [] {
    auto p = std::make_unique<Packages>();
    const std::string out = p->scratch.path() + "/out";
    // Writing into a new scratch directory keeps .deb files of earlier runs out of the loop below.
    const CliResult cpack = run_program(KORVANE_CPACK, {"-G", "DEB", "-B", out, "--config", KORVANE_CPACK_CONFIG});
    if (cpack.status != 0) {
      p->log = "cpack failed:\n" + cpack.out + cpack.err;
      return p;
    }
    p->root = p->scratch.path() + "/root";
    // Gathered in a local map first, so an early return part-way leaves p->debs empty and made()
    // false.
    std::map<std::string, std::string> debs;
    for (const auto& entry : fs::directory_iterator(out)) {
      // The iterator does not descend into subdirectories, and whatever else cpack leaves beside
      // the packages is passed over here.
      if (entry.path().extension() != ".deb") continue;
      // The key comes from the control data, not from the file name, which also carries version
      // and architecture.
      const CliResult name = run_program("dpkg-deb", {"-f", entry.path().string(), "Package"});
      const CliResult unpacked = run_program("dpkg", {"-x", entry.path().string(), p->root});
      if (name.status != 0 || unpacked.status != 0) {
        p->log = "dpkg could not read " + entry.path().string() + ":\n" + name.err + unpacked.err;
        return p;
      }
      // Cuts at the first newline: "korvane-cli\n" has it at index 11, so the key is the 11
      // characters before it.
      debs[name.out.substr(0, name.out.find('\n'))] = entry.path().string();
    }
    // Catches a missing or an extra package, and also two files that declare the same name, since
    // those share one key and leave the map too small.
    if (debs.size() != kPackages.size()) {
      p->log = "cpack made " + std::to_string(debs.size()) + " packages:\n" + cpack.out;
      return p;
    }
    p->debs = std::move(debs);
    return p;
  }();
  return *made;
}

// The first call makes the packages. Tests assert this before anything else because field() and
// listing() use debs.at(), which throws for a name that is not there.
bool made() { return !packages().debs.empty(); }

// Asks dpkg-deb for one control field. A failed run is recorded as a test failure but still
// returns what was printed, since an ASSERT cannot be used in a function that returns a value.
std::string field(const std::string& package, const std::string& name) {
  const CliResult run = run_program("dpkg-deb", {"-f", packages().debs.at(package), name});
  EXPECT_EQ(run.status, 0) << run.err;
  // The trailing newlines have to go, or the exact comparisons with KORVANE_VERSION would fail.
  std::string value = run.out;
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

// A relation field's package names, without their versions.
std::set<std::string> names_in(const std::string& relations) {
  std::set<std::string> names;
  // A name starts at the beginning or after ", " and ends at a space or comma. "libc6 (>= 2),
  // libgcc-s1" yields libc6 and libgcc-s1; "(>=" is skipped because a space without a comma
  // precedes it. Of alternatives such as "a | b" just a is taken.
  const std::regex entry(R"((?:^|, )([^ ,]+))");
  for (auto it = std::sregex_iterator(relations.begin(), relations.end(), entry); it != std::sregex_iterator(); ++it) {
    names.insert((*it)[1].str());
  }
  return names;
}

TEST(DebianPackage, ControlNamesTheVersionAndTheLibrariesEachProgramNeeds) {
  ASSERT_TRUE(made()) << packages().log;
  for (const std::string& package : kPackages) {
    EXPECT_EQ(field(package, "Version"), KORVANE_VERSION) << package;
    EXPECT_FALSE(field(package, "Maintainer").empty()) << package;
    EXPECT_FALSE(field(package, "Description").empty()) << package;
  }
  // Found by dpkg-shlibdeps in the programs, except the platform plugins,
  // which Qt loads at run time.
  const std::set<std::string> window = names_in(field("korvane", "Depends"));
  for (const char* name : {"korvane-cli", "libc6", "libstdc++6", "libqt6core6", "libqt6gui6", "libqt6widgets6",
                           "qt6-qpa-plugins"}) {
    EXPECT_TRUE(window.count(name)) << name << " missing from korvane's Depends";
  }
  // The relation is exact, so the window cannot be installed beside a different version of the
  // command line program. KORVANE_VERSION must be a string literal for it to join the text here.
  EXPECT_NE(field("korvane", "Depends").find("korvane-cli (= " KORVANE_VERSION ")"), std::string::npos);
  // A substring is enough, because the library's package name ends in a number that differs
  // between releases.
  EXPECT_NE(field("korvane-decoders", "Depends").find("libavcodec"), std::string::npos);
  // Recommends, not Depends: the program can be installed without the decoders.
  EXPECT_EQ(field("korvane-cli", "Recommends"), "korvane-decoders (= " KORVANE_VERSION ")");
}

// A recording server takes korvane-cli (and its decoders) without a window
// system: neither package nor the program itself names Qt or X.
TEST(DebianPackage, CliAndDecodersNeedNoQt) {
  ASSERT_TRUE(made()) << packages().log;
  for (const char* package : {"korvane-cli", "korvane-decoders"}) {
    for (const std::string& name : names_in(field(package, "Depends"))) {
      EXPECT_EQ(name.find("qt"), std::string::npos) << package << " depends on " << name;
    }
  }
  const CliResult needed = run_program("readelf", {"-d", packages().root + "/usr/bin/korvane-cli"});
  ASSERT_EQ(needed.status, 0) << needed.err;
  // Shows that readelf did list needed libraries; without this, empty output would satisfy the
  // libQt check below.
  EXPECT_NE(needed.out.find("(NEEDED)"), std::string::npos);
  EXPECT_EQ(needed.out.find("libQt"), std::string::npos) << needed.out;
}

// One line of dpkg -c per file: mode, owner, size, date, time, path.
std::vector<std::pair<std::string, std::string>> listing(const std::string& package) {
  const CliResult run = run_program("dpkg", {"-c", packages().debs.at(package)});
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::pair<std::string, std::string>> files;
  // Group 1 is the mode and group 2 the path. The columns between them are matched but dropped,
  // and a path ends at its first blank.
  const std::regex line(R"((\S+)\s+\S+\s+\d+\s+\S+\s+\S+\s+(\S+))");
  std::smatch m;
  std::string::const_iterator from = run.out.begin();
  while (std::regex_search(from, run.out.cend(), m, line)) {
    // A mode starting with 'd' is a directory. The pair is turned round to path first, the order
    // the expected table uses.
    if (m[1].str().front() != 'd') files.emplace_back(m[2].str(), m[1].str());
    from = m.suffix().first;
  }
  return files;
}

// Compares whole sets of path and mode, so an extra file fails as surely as a missing one or a
// wrong permission. A newly installed file therefore needs an entry here; the order of dpkg's
// listing does not matter.
TEST(DebianPackage, EachHoldsItsProgramsFilesUnderUsr) {
  ASSERT_TRUE(made()) << packages().log;
  using Files = std::set<std::pair<std::string, std::string>>;
  const std::map<std::string, Files> expected = {
      {"korvane-cli",
       {{"./usr/bin/korvane-cli", "-rwxr-xr-x"},
        {"./usr/lib/systemd/user/korvane-watch.service", "-rw-r--r--"},
        {"./usr/share/man/man1/korvane-cli.1.gz", "-rw-r--r--"}}},
      {"korvane-decoders", {{"./usr/lib/korvane/korvane-preview.so", "-rw-r--r--"}}},
      {"korvane",
       {{"./usr/bin/korvane", "-rwxr-xr-x"},
        {"./usr/share/applications/" KORVANE_APP_ID ".desktop", "-rw-r--r--"},
        {"./usr/share/icons/hicolor/48x48/apps/korvane.png", "-rw-r--r--"},
        {"./usr/share/icons/hicolor/scalable/apps/korvane.svg", "-rw-r--r--"},
        {"./usr/share/man/man1/korvane.1.gz", "-rw-r--r--"},
        {"./usr/share/metainfo/" KORVANE_APP_ID ".metainfo.xml", "-rw-r--r--"}}},
  };
  for (const auto& [package, files] : expected) {
    const auto held = listing(package);
    EXPECT_EQ(Files(held.begin(), held.end()), files) << package;
  }
}

// The user unit starts the installed program, whatever the user's home holds.
TEST(DebianPackage, WatchUnitRunsTheInstalledProgram) {
  ASSERT_TRUE(made()) << packages().log;
  const std::string unit = slurp(packages().root + "/usr/lib/systemd/user/korvane-watch.service");
  // The match refers into the searched string, which is why unit is a named variable that outlives
  // it.
  std::smatch exec;
  ASSERT_TRUE(std::regex_search(unit, exec, std::regex(R"(\nExecStart=(\S+) watch )"))) << unit;
  EXPECT_EQ(exec[1].str(), "/usr/bin/korvane-cli");
  // The unit gives the path on an installed system, so the unpacked root goes in front of it.
  EXPECT_TRUE(fs::exists(packages().root + exec[1].str()));
}

// Follows the entry to real files. Exec is taken as a bare program name and looked up in /usr/bin;
// Icon is a theme name without directory or extension, so both are added before the file is
// sought.
TEST(DebianPackage, DesktopEntryStartsThePackagedWindowWithItsIcon) {
  ASSERT_TRUE(made()) << packages().log;
  const std::string entry = slurp(packages().root + "/usr/share/applications/" KORVANE_APP_ID ".desktop");
  std::smatch exec, icon;
  ASSERT_TRUE(std::regex_search(entry, exec, std::regex(R"(\nExec=(\S+) %F\n)"))) << entry;
  ASSERT_TRUE(std::regex_search(entry, icon, std::regex(R"(\nIcon=(\S+)\n)"))) << entry;
  EXPECT_TRUE(fs::exists(packages().root + "/usr/bin/" + exec[1].str())) << exec[1];
  EXPECT_TRUE(fs::exists(packages().root + "/usr/share/icons/hicolor/scalable/apps/" + icon[1].str() + ".svg"));
}

// Paths as installed; the tests put packages().root in front of them.
const std::string kEntryPath = "/usr/share/applications/" KORVANE_APP_ID ".desktop";
const std::string kMetainfoPath = "/usr/share/metainfo/" KORVANE_APP_ID ".metainfo.xml";

// What software centres and desktops read: both files pass their validators,
// the pedantic hints included, and the metainfo names the entry by its id.
TEST(DebianPackage, DesktopEntryAndMetainfoValidate) {
  ASSERT_TRUE(made()) << packages().log;
  // A missing validator fails this test, whereas a missing man merely skips the manual page tests.
  ASSERT_STRNE(KORVANE_DESKTOP_FILE_VALIDATE, "") << "desktop-file-validate (desktop-file-utils) is not installed";
  ASSERT_STRNE(KORVANE_APPSTREAMCLI, "") << "appstreamcli (appstream) is not installed";
  const CliResult entry = run_program(KORVANE_DESKTOP_FILE_VALIDATE, {packages().root + kEntryPath});
  EXPECT_EQ(entry.status, 0) << entry.out << entry.err;
  // Hints do not change the exit status, so the output has to be empty as well.
  EXPECT_EQ(entry.out + entry.err, "") << "desktop-file-validate has hints";
  // --no-net: the screenshot's address is not fetched.
  const CliResult metainfo =
      run_program(KORVANE_APPSTREAMCLI, {"validate", "--pedantic", "--no-net", packages().root + kMetainfoPath});
  EXPECT_EQ(metainfo.status, 0) << metainfo.out << metainfo.err;
  EXPECT_NE(metainfo.out.find("Validation was successful"), std::string::npos) << metainfo.out;
  // The same file among the others it names: the desktop entry and its icon.
  const CliResult tree = run_program(KORVANE_APPSTREAMCLI, {"validate-tree", "--pedantic", "--no-net", packages().root});
  EXPECT_EQ(tree.status, 0) << tree.out << tree.err;

  const std::string xml = slurp(packages().root + kMetainfoPath);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(xml, m, std::regex(R"(<id>([^<]+)</id>)"))) << xml;
  EXPECT_EQ(m[1].str(), KORVANE_APP_ID);
  ASSERT_TRUE(std::regex_search(xml, m, std::regex(R"(<launchable type="desktop-id">([^<]+)</launchable>)")));
  // The launchable names the entry by file name, .desktop included, so adding the directory must
  // give kEntryPath exactly.
  EXPECT_EQ("/usr/share/applications/" + m[1].str(), kEntryPath);
  for (const char* part : {"<description>", "<caption>", "<content_rating type=\"oars-1.1\"", "<releases>"}) {
    EXPECT_NE(xml.find(part), std::string::npos) << part;
  }
}

// The one version of CMakeLists.txt everywhere it is shown.
TEST(DebianPackage, VersionAgreesInTheControlTheProgramTheManualPagesAndTheMetainfo) {
  ASSERT_TRUE(made()) << packages().log;
  for (const std::string& package : kPackages) EXPECT_EQ(field(package, "Version"), KORVANE_VERSION) << package;
  const CliResult version = run_program(packages().root + "/usr/bin/korvane-cli", {"--version"});
  EXPECT_EQ(version.out, "korvane-cli " KORVANE_VERSION "\n");
  for (const char* page : {"korvane.1.gz", "korvane-cli.1.gz"}) {
    const CliResult text = run_program("zcat", {packages().root + "/usr/share/man/man1/" + page});
    ASSERT_EQ(text.status, 0) << text.err;
    std::smatch m;
    // Group 1 is the date and group 2 the version, the order of the .TH line. The "re" delimiter
    // is needed because the pattern itself contains )" and would end a plain raw string.
    ASSERT_TRUE(std::regex_search(text.out, m, std::regex(R"re(\n\.TH \S+ 1 (\S+) "korvane ([^"]+)")re"))) << page;
    EXPECT_EQ(m[2].str(), KORVANE_VERSION) << page;
    EXPECT_EQ(m[1].str(), KORVANE_RELEASE_DATE) << page;
  }
  const std::string xml = slurp(packages().root + kMetainfoPath);
  std::smatch release;
  // The search stops at the first release element, so the current release must come first in the
  // metainfo.
  ASSERT_TRUE(std::regex_search(xml, release, std::regex(R"re(<release version="([^"]+)" date="([^"]+)")re"))) << xml;
  EXPECT_EQ(release[1].str(), KORVANE_VERSION);
  EXPECT_EQ(release[2].str(), KORVANE_RELEASE_DATE);
}

// The programme starts at the picture after the channel change.
constexpr uint32_t kStart = 70 * 188;

// Runs the unpacked program end to end on one recording. Positions are byte offsets of 188-byte
// packets: startpos is packet 70, or 13160, and pmtpos is packet 50, or 9400.
TEST(DebianPackage, PackagedCliReportsItsVersionAnalysesAndWrites) {
  ASSERT_TRUE(made()) << packages().log;
  const std::string cli = packages().root + "/usr/bin/korvane-cli";
  const CliResult version = run_program(cli, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "korvane-cli " KORVANE_VERSION "\n");

  fixtures::ScratchDir in, out;
  const Bytes bytes = stereo_then_surround();
  const std::string path = in.write("news.ts", bytes);
  const CliResult analysed = run_program(cli, {"analyse", "--json", path});
  ASSERT_EQ(analysed.status, 0) << analysed.err;
  const nlohmann::json report = nlohmann::json::parse(analysed.out);
  EXPECT_EQ(report["result"], "ok");
  EXPECT_EQ(report["startpos"], kStart);
  EXPECT_EQ(report["pmtpos"], 50 * 188);

  const CliResult wrote = run_program(cli, {"write", "--out", out.path(), path});
  ASSERT_EQ(wrote.status, 0) << wrote.err;
  // The clip's name is the recording's stem with the picture size and sound layout of the
  // programme added: "news" becomes "news(1440x1080 5.1ch)".
  const std::string clip = out.path() + "/news(1440x1080 5.1ch).ts";
  EXPECT_EQ(wrote.out, clip + "\n");
  // The clip must equal the recording from kStart to its end, byte for byte. EXPECT_TRUE on the
  // comparison keeps a failure from printing both buffers.
  EXPECT_TRUE(fixtures::read_file(clip) == Bytes(bytes.begin() + kStart, bytes.end()));

  // The preview's module is found where the package puts it: the packets
  // hold no pictures to decode, so the preview fails, but on the recording.
  fixtures::ScratchDir pictures;
  const CliResult previewed = run_program(cli, {"preview", "--out", pictures.path(), path});
  EXPECT_EQ(previewed.status, 1);
  // Comparing the whole message matters, since status 1 alone would not tell this failure from
  // another.
  EXPECT_EQ(previewed.err, path + ": No picture could be decoded on either side of the cut.\n");
}

// The options a program's --help lists, e.g. "--scan-units".
std::set<std::string> options_in(const std::string& help) {
  std::set<std::string> options;
  // Stops at the first character that is neither a lower-case letter nor a hyphen, so "--out=DIR"
  // gives "--out". Repeated mentions collapse in the set.
  const std::regex option(R"(--[a-z][a-z-]*)");
  for (auto it = std::sregex_iterator(help.begin(), help.end(), option); it != std::sregex_iterator(); ++it) {
    options.insert(it->str());
  }
  return options;
}

struct Page {
  const char* name;
  const char* file;
  const char* title;
  // Each inner list is the arguments of one run. An empty outer list means no options are checked,
  // as for the window's page.
  std::vector<std::vector<std::string>> help_runs;  // korvane-cli runs whose options the page must cover
};

class ManualPage : public ::testing::TestWithParam<Page> {};

TEST_P(ManualPage, RendersWithoutWarningsAndCoversEveryOption) {
  if (std::string(KORVANE_MAN).empty()) GTEST_SKIP() << "man is not installed";
  ASSERT_TRUE(made()) << packages().log;
  const Page& page = GetParam();
  ::setenv("MANWIDTH", "80", 1);
  const std::string path = packages().root + "/usr/share/man/man1/" + page.file;
  // -l makes man read the given file instead of searching for an installed page. --warnings sends
  // formatting complaints to standard error, which must stay empty.
  const CliResult man = run_program(KORVANE_MAN, {"--warnings", "-l", path});
  EXPECT_EQ(man.status, 0);
  EXPECT_EQ(man.err, "") << "man warned about " << page.file;
  // rfind with position 0 can match only at the very start, so this is a prefix test: 0 if the
  // output begins with the title, npos otherwise.
  EXPECT_EQ(man.out.rfind(page.title, 0), 0u) << man.out.substr(0, 200);
  // The newline on both sides demands a heading alone on its line and not indented; the word
  // within running text does not count.
  for (const char* section : {"\nNAME\n", "\nSYNOPSIS\n", "\nEXIT STATUS\n", "\nFILES\n", "\nEXAMPLES\n"}) {
    EXPECT_NE(man.out.find(section), std::string::npos) << section << " missing from " << page.file;
  }
  const std::string cli = packages().root + "/usr/bin/korvane-cli";
  for (const auto& args : page.help_runs) {
    const CliResult help = run_program(cli, args);
    ASSERT_EQ(help.status, 0);
    for (const std::string& option : options_in(help.out)) {
      EXPECT_NE(man.out.find(option), std::string::npos) << option << " is not in " << page.file;
    }
  }
}

// The last argument turns Page::name into the test's suffix, such as "/Cli", so names must be
// unique and free of spaces and hyphens.
INSTANTIATE_TEST_SUITE_P(
    Pages, ManualPage,
    ::testing::Values(Page{"Window", "korvane.1.gz", "KORVANE(1)", {}},
                      Page{"Cli", "korvane-cli.1.gz", "KORVANE-CLI(1)",
                           {{"--help"}, {"analyse", "--help"}, {"write", "--help"}}}),
    [](const ::testing::TestParamInfo<Page>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane::cli_testing
