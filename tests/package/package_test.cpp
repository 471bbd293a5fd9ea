// The Debian package made from this build tree: what it declares, what it
// holds, and that the programs and manual pages in it work once unpacked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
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
using fixtures::PacketPlan;
using namespace korvane::testing;

// The package is made and unpacked once for all the checks: cpack runs the
// install rules and dpkg-shlibdeps, which take seconds.
struct Package {
  // The package and the unpacked tree lie in this directory, so it has to live as long as the
  // paths below are used.
  fixtures::ScratchDir scratch;
  std::string deb;   // empty when cpack made none
  std::string root;  // where dpkg -x unpacked it
  std::string log;   // what went wrong
};

// The first caller builds the package and later callers get the same object. Failure is not thrown
// but returned as an empty deb with the reason in log, which is why the tests assert on deb before
// they use anything else.
const Package& package() {
  static const std::unique_ptr<Package> made = [] {
    auto p = std::make_unique<Package>();
    const std::string out = p->scratch.path() + "/out";
    const CliResult cpack = run_program(KORVANE_CPACK, {"-G", "DEB", "-B", out, "--config", KORVANE_CPACK_CONFIG});
    if (cpack.status != 0) {
      p->log = "cpack failed:\n" + cpack.out + cpack.err;
      return p;
    }
    std::vector<std::string> debs;
    for (const auto& entry : fs::directory_iterator(out)) {
      if (entry.path().extension() == ".deb") debs.push_back(entry.path().string());
    }
    // Exactly one package must come out. With none there is nothing to test, and with several the
    // choice would depend on directory order.
    if (debs.size() != 1) {
      p->log = "cpack made " + std::to_string(debs.size()) + " .deb files:\n" + cpack.out;
      return p;
    }
    p->root = p->scratch.path() + "/root";
    const CliResult unpacked = run_program("dpkg", {"-x", debs[0], p->root});
    if (unpacked.status != 0) {
      p->log = "dpkg -x failed:\n" + unpacked.err;
      return p;
    }
    // Set last, after unpacking has succeeded, so a deb that is not empty also vouches for root.
    p->deb = debs[0];
    return p;
  }();
  return *made;
}

// Reads one control field of the package. Asked for a single field, dpkg-deb prints the bare value
// and a newline, and the newline is stripped so that callers can compare exact strings. EXPECT is
// used because the ASSERT macros need a function returning void.
std::string field(const std::string& name) {
  const CliResult run = run_program("dpkg-deb", {"-f", package().deb, name});
  EXPECT_EQ(run.status, 0) << run.err;
  std::string value = run.out;
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

TEST(DebianPackage, ControlNamesTheVersionAndTheLibrariesBothProgramsNeed) {
  ASSERT_FALSE(package().deb.empty()) << package().log;
  EXPECT_EQ(field("Package"), "korvane");
  EXPECT_EQ(field("Version"), KORVANE_VERSION);
  EXPECT_FALSE(field("Maintainer").empty());
  // Found by dpkg-shlibdeps in the programs, except the platform plugins,
  // which Qt loads at run time.
  const std::string depends = field("Depends");
  std::set<std::string> names;  // each entry's package name, without its version
  // An entry begins at the start of the text or after a comma and space, and its name runs to the
  // next space or comma: "libc6 (>= 2), libqt6core6 (>= 6)" gives libc6 and libqt6core6. Of
  // alternatives such as "a | b" only the first is kept.
  const std::regex entry(R"((?:^|, )([^ ,]+))");
  for (auto it = std::sregex_iterator(depends.begin(), depends.end(), entry); it != std::sregex_iterator(); ++it) {
    names.insert((*it)[1].str());
  }
  for (const char* name : {"libc6", "libstdc++6", "libqt6core6", "libqt6gui6", "libqt6widgets6", "qt6-qpa-plugins"}) {
    EXPECT_TRUE(names.count(name)) << name << " missing from Depends: " << depends;
  }
}

// One line of dpkg -c per file: mode, owner, size, date, time, path.
std::vector<std::pair<std::string, std::string>> listing() {
  const CliResult run = run_program("dpkg", {"-c", package().deb});
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::pair<std::string, std::string>> files;
  // Captures the first column, the mode, and the sixth, the path; the four between are matched
  // only to keep the columns in step. A path ends at its first space.
  const std::regex line(R"((\S+)\s+\S+\s+\d+\s+\S+\s+\S+\s+(\S+))");
  std::smatch m;
  std::string::const_iterator from = run.out.begin();
  // Each search resumes where the last match ended. The match holds iterators into run.out, so
  // that string must stay alive and unchanged during the loop.
  while (std::regex_search(from, run.out.cend(), m, line)) {
    // Directories, whose mode starts with d, are dropped. The pair is turned round to path first,
    // the form the expected list uses.
    if (m[1].str().front() != 'd') files.emplace_back(m[2].str(), m[1].str());
    from = m.suffix().first;
  }
  return files;
}

TEST(DebianPackage, HoldsTheProgramsDesktopEntryIconsAndManualPagesUnderUsr) {
  ASSERT_FALSE(package().deb.empty()) << package().log;
  const auto files = listing();
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"./usr/bin/korvane", "-rwxr-xr-x"},
      {"./usr/bin/korvane-cli", "-rwxr-xr-x"},
      {"./usr/lib/korvane/korvane-preview.so", "-rw-r--r--"},
      {"./usr/share/applications/" KORVANE_APP_ID ".desktop", "-rw-r--r--"},
      {"./usr/share/icons/hicolor/48x48/apps/korvane.png", "-rw-r--r--"},
      {"./usr/share/icons/hicolor/scalable/apps/korvane.svg", "-rw-r--r--"},
      {"./usr/share/man/man1/korvane-cli.1.gz", "-rw-r--r--"},
      {"./usr/share/man/man1/korvane.1.gz", "-rw-r--r--"},
      {"./usr/share/metainfo/" KORVANE_APP_ID ".metainfo.xml", "-rw-r--r--"},
  };
  // As sets, the two lists compare without regard to archive order. Equality works both ways: an
  // unexpected file or a different mode fails just as a missing file does.
  EXPECT_EQ(std::set(files.begin(), files.end()), std::set(expected.begin(), expected.end()));
}

TEST(DebianPackage, DesktopEntryStartsThePackagedWindowWithItsIcon) {
  ASSERT_FALSE(package().deb.empty()) << package().log;
  const std::string entry = slurp(package().root + "/usr/share/applications/" KORVANE_APP_ID ".desktop");
  std::smatch exec, icon;
  // The leading newline ties the match to the start of a line, so TryExec= cannot match. %F is
  // where the desktop puts the chosen files, and the word before it must be a bare program name,
  // since it is looked up under /usr/bin below.
  ASSERT_TRUE(std::regex_search(entry, exec, std::regex(R"(\nExec=(\S+) %F\n)"))) << entry;
  ASSERT_TRUE(std::regex_search(entry, icon, std::regex(R"(\nIcon=(\S+)\n)"))) << entry;
  EXPECT_TRUE(fs::exists(package().root + "/usr/bin/" + exec[1].str())) << exec[1];
  // Icon= holds a theme name without directory or extension, so both are added here.
  EXPECT_TRUE(fs::exists(package().root + "/usr/share/icons/hicolor/scalable/apps/" + icon[1].str() + ".svg"));
}

// Both paths start with a slash, so they can be appended to the unpacked root or compared as
// installed paths.
const std::string kEntryPath = "/usr/share/applications/" KORVANE_APP_ID ".desktop";
const std::string kMetainfoPath = "/usr/share/metainfo/" KORVANE_APP_ID ".metainfo.xml";

// What software centres and desktops read: both files pass their validators,
// the pedantic hints included, and the metainfo names the entry by its id.
TEST(DebianPackage, DesktopEntryAndMetainfoValidate) {
  ASSERT_FALSE(package().deb.empty()) << package().log;
  // An empty macro stands for a tool that was not found. Here that fails the test, unlike the
  // manual page test below, which skips without man.
  ASSERT_STRNE(KORVANE_DESKTOP_FILE_VALIDATE, "") << "desktop-file-validate (desktop-file-utils) is not installed";
  ASSERT_STRNE(KORVANE_APPSTREAMCLI, "") << "appstreamcli (appstream) is not installed";
  const CliResult entry = run_program(KORVANE_DESKTOP_FILE_VALIDATE, {package().root + kEntryPath});
  EXPECT_EQ(entry.status, 0) << entry.out << entry.err;
  // Hints alone leave the exit status at 0, so the output must be empty as well.
  EXPECT_EQ(entry.out + entry.err, "") << "desktop-file-validate has hints";
  // --no-net: the screenshot's address is not fetched.
  const CliResult metainfo =
      run_program(KORVANE_APPSTREAMCLI, {"validate", "--pedantic", "--no-net", package().root + kMetainfoPath});
  EXPECT_EQ(metainfo.status, 0) << metainfo.out << metainfo.err;
  EXPECT_NE(metainfo.out.find("Validation was successful"), std::string::npos) << metainfo.out;
  // The same file among the others it names: the desktop entry and its icon.
  const CliResult tree = run_program(KORVANE_APPSTREAMCLI, {"validate-tree", "--pedantic", "--no-net", package().root});
  EXPECT_EQ(tree.status, 0) << tree.out << tree.err;

  const std::string xml = slurp(package().root + kMetainfoPath);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(xml, m, std::regex(R"(<id>([^<]+)</id>)"))) << xml;
  EXPECT_EQ(m[1].str(), KORVANE_APP_ID);
  ASSERT_TRUE(std::regex_search(xml, m, std::regex(R"(<launchable type="desktop-id">([^<]+)</launchable>)")));
  // Ties the launchable id to the name of the installed desktop entry; a changed id on one side
  // only would leave the metainfo pointing at nothing.
  EXPECT_EQ("/usr/share/applications/" + m[1].str(), kEntryPath);
  for (const char* part : {"<description>", "<caption>", "<content_rating type=\"oars-1.1\"", "<releases>"}) {
    EXPECT_NE(xml.find(part), std::string::npos) << part;
  }
}

// The one version of CMakeLists.txt everywhere it is shown.
TEST(DebianPackage, VersionAgreesInTheControlTheProgramTheManualPagesAndTheMetainfo) {
  ASSERT_FALSE(package().deb.empty()) << package().log;
  EXPECT_EQ(field("Version"), KORVANE_VERSION);
  const CliResult version = run_program(package().root + "/usr/bin/korvane-cli", {"--version"});
  // KORVANE_VERSION is a string literal that the compiler joins to its neighbours, so the whole
  // output is compared, newline included.
  EXPECT_EQ(version.out, "korvane-cli " KORVANE_VERSION "\n");
  for (const char* page : {"korvane.1.gz", "korvane-cli.1.gz"}) {
    const CliResult text = run_program("zcat", {package().root + "/usr/share/man/man1/" + page});
    ASSERT_EQ(text.status, 0) << text.err;
    std::smatch m;
    // The raw string needs the delimiter re because the pattern itself contains a parenthesis
    // followed by a quote, which would end a plain one. Group 1 is the date and group 2 the
    // version, in the order of the .TH line.
    ASSERT_TRUE(std::regex_search(text.out, m, std::regex(R"re(\n\.TH \S+ 1 (\S+) "korvane ([^"]+)")re"))) << page;
    EXPECT_EQ(m[2].str(), KORVANE_VERSION) << page;
    EXPECT_EQ(m[1].str(), KORVANE_RELEASE_DATE) << page;
  }
  const std::string xml = slurp(package().root + kMetainfoPath);
  std::smatch release;
  // The search stops at the first release element, so the current version has to be listed first
  // in the metainfo.
  ASSERT_TRUE(std::regex_search(xml, release, std::regex(R"re(<release version="([^"]+)" date="([^"]+)")re"))) << xml;
  EXPECT_EQ(release[1].str(), KORVANE_VERSION);
  EXPECT_EQ(release[2].str(), KORVANE_RELEASE_DATE);
}

// Stereo 720x480 until packet 60, then 5.1 at 1440x1080 from packet 70: the
// programme starts at the picture after the channel change.
Bytes recording() {
  PacketPlan plan;
  // The number given to at is the packet's index in the stream. The tables come first, then one
  // audio and one video packet for each of the two formats.
  plan.at(0, pat_packet()).at(1, standard_pmt());
  plan.at(10, aac_packet(kAudioPid, 2)).at(20, mpeg2_packet(kVideoPid, 720, 480));
  // The PMT is repeated between the two formats, so the report can be checked for naming this one
  // rather than the one at packet 1.
  plan.at(50, standard_pmt());
  plan.at(60, aac_packet(kAudioPid, 6)).at(70, mpeg2_packet(kVideoPid, 1440, 1080));
  plan.at(90, mpeg2_packet(kVideoPid, 1440, 1080));
  return plan.build(100);
}
// A transport stream packet has 188 bytes, so packet 70 starts at byte 13160. The audio change at
// packet 60 lies before the start and is cut off.
constexpr uint32_t kStart = 70 * 188;

TEST(DebianPackage, PackagedCliReportsItsVersionAnalysesAndWrites) {
  ASSERT_FALSE(package().deb.empty()) << package().log;
  const std::string cli = package().root + "/usr/bin/korvane-cli";
  const CliResult version = run_program(cli, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "korvane-cli " KORVANE_VERSION "\n");

  fixtures::ScratchDir in, out;
  const Bytes bytes = recording();
  const std::string path = in.write("news.ts", bytes);
  const CliResult analysed = run_program(cli, {"analyse", "--json", path});
  ASSERT_EQ(analysed.status, 0) << analysed.err;
  const nlohmann::json report = nlohmann::json::parse(analysed.out);
  EXPECT_EQ(report["result"], "ok");
  EXPECT_EQ(report["startpos"], kStart);
  // The PMT at packet 50, byte 9400, is the last one before the start.
  EXPECT_EQ(report["pmtpos"], 50 * 188);

  const CliResult wrote = run_program(cli, {"write", "--out", out.path(), path});
  ASSERT_EQ(wrote.status, 0) << wrote.err;
  // The name is the input's stem followed by the format after the change: 1440x1080, and six
  // channels shown as 5.1ch.
  const std::string clip = out.path() + "/news(1440x1080 5.1ch).ts";
  EXPECT_EQ(wrote.out, clip + "\n");
  // The clip must equal the recording from kStart to its end, byte for byte. Comparing inside
  // EXPECT_TRUE keeps the bytes out of the failure message.
  EXPECT_TRUE(fixtures::read_file(clip) == Bytes(bytes.begin() + kStart, bytes.end()));

  // The preview's module is found where the package puts it: the packets
  // hold no pictures to decode, so the preview fails, but on the recording.
  fixtures::ScratchDir pictures;
  const CliResult previewed = run_program(cli, {"preview", "--out", pictures.path(), path});
  EXPECT_EQ(previewed.status, 1);
  // The exact text matters more than the status here, since status 1 alone would not tell this
  // failure from another one.
  EXPECT_EQ(previewed.err, path + ": No picture could be decoded on either side of the cut.\n");
}

// The options a program's --help lists, e.g. "--scan-units".
std::set<std::string> options_in(const std::string& help) {
  std::set<std::string> options;
  // Two dashes, a lower-case letter, then letters and dashes, so "--out=DIR" yields "--out". The
  // set folds options that the help mentions more than once.
  const std::regex option(R"(--[a-z][a-z-]*)");
  for (auto it = std::sregex_iterator(help.begin(), help.end(), option); it != std::sregex_iterator(); ++it) {
    options.insert(it->str());
  }
  return options;
}

// One manual page and what it is checked against. The name becomes part of the test's name, so it
// may hold only letters and digits. With help_runs empty, as for the window's page, only the
// rendering and the sections are checked.
struct Page {
  const char* name;
  const char* file;
  const char* title;
  std::vector<std::vector<std::string>> help_runs;  // korvane-cli runs whose options the page must cover
};

class ManualPage : public ::testing::TestWithParam<Page> {};

TEST_P(ManualPage, RendersWithoutWarningsAndCoversEveryOption) {
  // Tested before package() is called, so a skipped run does not build the package for nothing.
  if (std::string(KORVANE_MAN).empty()) GTEST_SKIP() << "man is not installed";
  ASSERT_FALSE(package().deb.empty()) << package().log;
  const Page& page = GetParam();
  ::setenv("MANWIDTH", "80", 1);
  const std::string path = package().root + "/usr/share/man/man1/" + page.file;
  // With -l man formats the given file instead of searching the installed pages. Formatting
  // warnings go to standard error and need not change the status, so both are checked. The fixed
  // MANWIDTH keeps the line breaks independent of the terminal.
  const CliResult man = run_program(KORVANE_MAN, {"--warnings", "-l", path});
  EXPECT_EQ(man.status, 0);
  EXPECT_EQ(man.err, "") << "man warned about " << page.file;
  // rfind with position 0 tries only the very start, so this asks whether the output begins with
  // the title.
  EXPECT_EQ(man.out.rfind(page.title, 0), 0u) << man.out.substr(0, 200);
  // The newlines on both sides demand a heading alone on its line and not indented, so the same
  // word in running text does not count.
  for (const char* section : {"\nNAME\n", "\nSYNOPSIS\n", "\nEXIT STATUS\n", "\nFILES\n", "\nEXAMPLES\n"}) {
    EXPECT_NE(man.out.find(section), std::string::npos) << section << " missing from " << page.file;
  }
  const std::string cli = package().root + "/usr/bin/korvane-cli";
  for (const auto& args : page.help_runs) {
    const CliResult help = run_program(cli, args);
    ASSERT_EQ(help.status, 0);
    for (const std::string& option : options_in(help.out)) {
      // The option must stand unbroken in the rendered text; one split at a hyphen over two lines
      // counts as missing.
      EXPECT_NE(man.out.find(option), std::string::npos) << option << " is not in " << page.file;
    }
  }
}

// The last argument names each case after its Page, so failures are reported with Window or Cli
// instead of an index.
INSTANTIATE_TEST_SUITE_P(
    Pages, ManualPage,
    ::testing::Values(Page{"Window", "korvane.1.gz", "KORVANE(1)", {}},
                      Page{"Cli", "korvane-cli.1.gz", "KORVANE-CLI(1)",
                           {{"--help"}, {"analyse", "--help"}, {"write", "--help"}}}),
    [](const ::testing::TestParamInfo<Page>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane::cli_testing
