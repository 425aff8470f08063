#include "ScopedEnv.h"
#include "TempDir.h"
#include "base/JsonWriter.h"
#include "platform/QuickAction.h"
#include "platform/ResourceFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <set>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
namespace QA = marlox::QuickAction;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// ---- helpers ----

using marlox::test::readFile;
using marlox::test::ScopedEnv;
using marlox::test::TempDir;

void writeText(const fs::path& p, const std::string& text, fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
    std::ofstream(p, std::ios::binary) << text;
    fs::permissions(p, perms);
}

constexpr fs::perms kExecutable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;

// Runs argv (no shell) with extra environment entries; stdout and stderr to /dev/null.
// Returns the exit status, or -1 when it did not exit normally.
int run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {}) {
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (!env.count(entry.substr(0, entry.find('=')))) envStrings.push_back(entry);
    }
    for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0].c_str(), &fa, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool executable(const fs::path& p) { return ::access(p.c_str(), X_OK) == 0; }

std::optional<fs::path> tool(const std::string& name) {
    for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"})
        if (executable(fs::path(dir) / name)) return fs::path(dir) / name;
    return std::nullopt;
}

std::string percentDecode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::vector<std::string> linesOf(const std::string& s) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        const size_t nl = s.find('\n', start);
        lines.push_back(s.substr(start, nl - start));
        if (nl == std::string::npos) return lines;
        start = nl + 1;
    }
}

std::set<std::string> treeOf(const fs::path& root) {
    std::set<std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
        out.insert(it->path().lexically_relative(root).string() + (it->is_symlink() ? " -> " + fs::read_symlink(it->path()).string() : ""));
    return out;
}

const std::string kBundle = "Vudoduz with Marlox.workflow";

// The script as first documented (16 lines, 646 bytes), before the control-character mend.
const std::string kDocumentedScript =
    "#!/bin/bash\n"
    "# \"Vudoduz with Marlox\" \u2014 Finder Quick Action installed by Marlox Vudoduz.\n"
    "# Receives the selected folders / cards as arguments, builds a JSON array of their\n"
    "# POSIX paths, percent-encodes it as a URL query value, and opens Marlox with the\n"
    "# selection as its offload source.\n"
    "[ \"$#\" -eq 0 ] && exit 0\n"
    "json=\"[\"\n"
    "sep=\"\"\n"
    "for f in \"$@\"; do\n"
    "  esc=$(printf '%s' \"$f\" | /usr/bin/sed -e 's/\\\\/\\\\\\\\/g' -e 's/\"/\\\\\"/g')\n"
    "  json=\"${json}${sep}\\\"${esc}\\\"\"\n"
    "  sep=\",\"\n"
    "done\n"
    "json=\"${json}]\"\n"
    "enc=$(printf '%s' \"$json\" | /usr/bin/perl -0777 -pe 's/([^A-Za-z0-9_.~-])/sprintf(\"%%%02X\", ord($1))/ge')\n"
    "/usr/bin/open \"marlox-offload://setSource?paths=${enc}\"";

// ---- plist reading: structure as ordered JSON, and the form re-emitted by the layout rules ----

ordered_json plistValue(const pugi::xml_node& n) {
    const std::string name = n.name();
    if (name == "string") return n.text().get();
    if (name == "integer") return std::stoll(n.text().get());
    if (name == "true") return true;
    if (name == "false") return false;
    if (name == "array") {
        ordered_json a = ordered_json::array();
        for (auto c : n.children()) a.push_back(plistValue(c));
        return a;
    }
    if (name == "dict") {
        ordered_json d = ordered_json::object();
        for (auto c = n.first_child(); c; c = c.next_sibling().next_sibling()) {
            EXPECT_STREQ(c.name(), "key");
            d[c.text().get()] = plistValue(c.next_sibling());
        }
        return d;
    }
    ADD_FAILURE() << "unexpected element " << name;
    return nullptr;
}

std::string xmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
    return out;
}

// An independent emitter of the plist layout rules, fed with the parsed structure.
void emit(const ordered_json& v, int depth, std::string& out) {
    const std::string tabs(static_cast<size_t>(depth), '\t');
    if (v.is_string()) out += tabs + "<string>" + xmlEscape(v.get<std::string>()) + "</string>\n";
    else if (v.is_boolean()) out += tabs + (v.get<bool>() ? "<true/>\n" : "<false/>\n");
    else if (v.is_number_integer()) out += tabs + "<integer>" + std::to_string(v.get<long long>()) + "</integer>\n";
    else if (v.is_array() && v.empty()) out += tabs + "<array/>\n";
    else if (v.is_object() && v.empty()) out += tabs + "<dict/>\n";
    else if (v.is_array()) {
        out += tabs + "<array>\n";
        for (const auto& e : v) emit(e, depth + 1, out);
        out += tabs + "</array>\n";
    } else {
        out += tabs + "<dict>\n";
        for (const auto& [k, e] : v.items()) {
            out += tabs + "\t<key>" + k + "</key>\n";
            emit(e, depth + 1, out);
        }
        out += tabs + "</dict>\n";
    }
}

std::string reemitted(const ordered_json& root) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n";
    emit(root, 0, out);
    return out + "</plist>";
}

ordered_json parsePlist(const std::string& text) {
    pugi::xml_document doc;
    const auto r = doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_doctype | pugi::parse_declaration);
    EXPECT_TRUE(r) << r.description();
    const auto plist = doc.child("plist");
    EXPECT_STREQ(plist.attribute("version").value(), "1.0");
    return plistValue(plist.first_child());
}

}  // namespace

// ---- names and locations ----

TEST(QuickAction, NamesAndLocations) {
    EXPECT_EQ(QA::serviceName, "Vudoduz with Marlox");
    EXPECT_EQ(QA::serviceName.size(), 19u);
    EXPECT_EQ(QA::workflowURL(fs::path("/s")), fs::path("/s/Vudoduz with Marlox.workflow"));
    {
        ScopedEnv xdg("XDG_DATA_HOME", "/data/home");
        EXPECT_EQ(QA::defaultServicesDir(), fs::path("/data/home/file-manager/actions"));
        EXPECT_EQ(QA::workflowURL(), fs::path("/data/home/file-manager/actions/Vudoduz with Marlox.workflow"));
    }
    {
        ScopedEnv xdg("XDG_DATA_HOME", "relative/not/used");
        ScopedEnv home("HOME", "/home/wrangler");
        EXPECT_EQ(QA::defaultServicesDir(), fs::path("/home/wrangler/.local/share/file-manager/actions"));
    }
    {
        ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
        ScopedEnv home("HOME", "/home/dit");
        EXPECT_EQ(QA::defaultServicesDir(), fs::path("/home/dit/.local/share/file-manager/actions"));
    }
}

// ---- the two documented files ----

TEST(QuickAction, InfoPlistStructureAndForm) {
    const std::string xml = QA::infoPlistXML();
    ASSERT_TRUE(xml.ends_with("</plist>"));
    EXPECT_NE(xml.back(), '\n');
    EXPECT_TRUE(xml.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC"));
    EXPECT_NE(xml.find("\t\t\t\t<string>Vudoduz with Marlox</string>\n"), std::string::npos);
    EXPECT_EQ(xml.find("&amp;"), std::string::npos);  // the service name needs no escaping
    EXPECT_EQ(xml.find("\xEF\xBB\xBF"), std::string::npos);

    const ordered_json expected = {
        {"NSServices", ordered_json::array({ordered_json{
            {"NSBackgroundColorName", "background"},
            {"NSIconName", "NSActionTemplate"},
            {"NSMenuItem", {{"default", "Vudoduz with Marlox"}}},
            {"NSMessage", "runWorkflowAsService"},
            {"NSRequiredContext", {{"NSApplicationIdentifier", ordered_json::array({"com.apple.finder"})}}},
            {"NSSendFileTypes", ordered_json::array({"public.folder", "public.item"})},
            {"NSServiceMode", "file"},
        }})},
    };
    const ordered_json parsed = parsePlist(xml);
    EXPECT_EQ(parsed, expected);
    EXPECT_EQ(reemitted(parsed), xml);  // tab indentation, one element per line, no final line feed
}

TEST(QuickAction, DocumentWflowStructureAndForm) {
    const std::string xml = QA::documentWflowXML();
    ASSERT_TRUE(xml.ends_with("</plist>"));
    EXPECT_NE(xml.back(), '\n');
    EXPECT_NE(xml.find("&amp;&amp;"), std::string::npos);

    const auto arg = [](ordered_json dv, const char* name, const char* uuid) {
        return ordered_json{{"default value", dv}, {"name", name}, {"required", "0"}, {"type", "0"}, {"uuid", uuid}};
    };
    const ordered_json action = {
        {"AMAccepts", {{"Container", "List"}, {"Optional", true}, {"Types", ordered_json::array({"com.apple.cocoa.string"})}}},
        {"AMActionVersion", "2.0.3"},
        {"AMApplication", ordered_json::array({"Automator"})},
        {"AMParameterProperties", {{"COMMAND_STRING", ordered_json::object()}, {"CheckedForUserDefaultShell", ordered_json::object()},
                                   {"inputMethod", ordered_json::object()}, {"shell", ordered_json::object()}, {"source", ordered_json::object()}}},
        {"AMProvides", {{"Container", "List"}, {"Types", ordered_json::array({"com.apple.cocoa.string"})}}},
        {"ActionBundlePath", "/System/Library/Automator/Run Shell Script.action"},
        {"ActionName", "Run Shell Script"},
        {"ActionParameters", {{"COMMAND_STRING", QA::workflowScript()}, {"CheckedForUserDefaultShell", true}, {"inputMethod", 1},
                              {"shell", "/bin/bash"}, {"source", ""}}},
        {"BundleIdentifier", "com.apple.RunShellScript"},
        {"CFBundleVersion", "2.0.3"},
        {"CanShowSelectedItemsWhenRun", false},
        {"CanShowWhenRun", true},
        {"Category", ordered_json::array({"AMCategoryUtilities"})},
        {"Class Name", "RunShellScriptAction"},
        {"InputUUID", "C0FFEE00-0000-4000-8000-000000000001"},
        {"Keywords", ordered_json::array({"Shell", "Script", "Command", "Run", "Unix"})},
        {"OutputUUID", "C0FFEE00-0000-4000-8000-000000000002"},
        {"UUID", "C0FFEE00-0000-4000-8000-000000000003"},
        {"UnlocalizedApplications", ordered_json::array({"Automator"})},
        {"arguments", {{"0", arg(0, "inputMethod", "0")}, {"1", arg("", "source", "1")},
                       {"2", arg(false, "CheckedForUserDefaultShell", "2")}, {"3", arg("/bin/sh", "shell", "3")},
                       {"4", arg("", "COMMAND_STRING", "4")}}},
        {"isViewVisible", 1},
        {"location", "309.000000:253.000000"},
        {"nibPath", "/System/Library/Automator/Run Shell Script.action/Contents/Resources/main.nib"},
    };
    const ordered_json expected = {
        {"AMApplicationBuild", "528"},
        {"AMApplicationVersion", "2.10"},
        {"AMDocumentVersion", "2"},
        {"actions", ordered_json::array({ordered_json{{"action", action}, {"isViewVisible", 1}}})},
        {"connectors", ordered_json::object()},
        {"workflowMetaData", {
            {"applicationBundleIDsByPath", ordered_json::object()},
            {"applicationPaths", ordered_json::array()},
            {"inputTypeIdentifier", "com.apple.Automator.fileSystemObject"},
            {"outputTypeIdentifier", "com.apple.Automator.nothing"},
            {"presentationMode", 11},
            {"processesInput", 0},
            {"serviceApplicationBundleID", "com.apple.finder"},
            {"serviceApplicationPath", "/System/Library/CoreServices/Finder.app"},
            {"serviceInputTypeIdentifier", "com.apple.Automator.fileSystemObject"},
            {"serviceOutputTypeIdentifier", "com.apple.Automator.nothing"},
            {"serviceProcessesInput", 0},
            {"systemImageName", "NSActionTemplate"},
            {"useAutomaticInputType", 0},
            {"workflowTypeIdentifier", "com.apple.Automator.servicesMenu"},
        }},
    };
    const ordered_json parsed = parsePlist(xml);
    EXPECT_EQ(parsed, expected);
    EXPECT_EQ(reemitted(parsed), xml);
    // The script sits right after the opening tag and the closing tag follows its last character.
    EXPECT_NE(xml.find("<string>#!/bin/bash\n# \"Vudoduz with Marlox\" \u2014 Finder"), std::string::npos);
    EXPECT_NE(xml.find("paths=${enc}\"</string>\n"), std::string::npos);
}

TEST(QuickAction, WorkflowScriptIsTheDocumentedOneWithTheControlCharacterMend) {
    ASSERT_EQ(kDocumentedScript.size(), 646u);
    ASSERT_EQ(linesOf(kDocumentedScript).size(), 16u);

    const std::string script = QA::workflowScript();
    EXPECT_EQ(script.size(), 754u);
    const auto lines = linesOf(script);
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_NE(script.back(), '\n');
    EXPECT_EQ(script.find_first_of("<>"), std::string::npos);
    const auto documented = linesOf(kDocumentedScript);
    for (size_t i = 0; i < 16; ++i) {
        if (i == 9) continue;
        EXPECT_EQ(lines[i], documented[i]) << "line " << i + 1;
    }
    EXPECT_EQ(lines[9],
              "  esc=$(printf '%s' \"$f\" | /usr/bin/perl -0777 -pe 's/([\"\\\\])/\\\\$1/g; s/\\n/\\\\n/g; "
              "s/\\t/\\\\t/g; s/\\r/\\\\r/g; s/\\x08/\\\\b/g; s/\\f/\\\\f/g; "
              "s/([\\x00-\\x1F])/sprintf(\"\\\\u%04x\", ord($1))/ge')");
    // Once escaped, its two "&" show as &amp;&amp;.
    EXPECT_EQ(std::count(script.begin(), script.end(), '&'), 2);
    EXPECT_NE(QA::documentWflowXML().find("[ \"$#\" -eq 0 ] &amp;&amp; exit 0"), std::string::npos);
}

TEST(QuickAction, XmllintAcceptsBothFiles) {
    const auto xmllint = tool("xmllint");
    if (!xmllint) GTEST_SKIP() << "xmllint is not installed (package libxml2-utils)";
    TempDir dir;
    writeText(dir / "Info.plist", QA::infoPlistXML());
    writeText(dir / "document.wflow", QA::documentWflowXML());
    EXPECT_EQ(run({xmllint->string(), "--noout", "--nonet", (dir / "Info.plist").string()}), 0);
    EXPECT_EQ(run({xmllint->string(), "--noout", "--nonet", (dir / "document.wflow").string()}), 0);
}

// ---- install, remove, presence ----

TEST(QuickAction, InstallCreatesAMissingServicesFolder) {
    TempDir dir;
    const fs::path services = dir / "not" / "there" / "actions";
    EXPECT_FALSE(QA::isInstalled(services));
    const fs::path bundle = QA::install(services);
    EXPECT_EQ(bundle, services / kBundle);
    EXPECT_TRUE(QA::isInstalled(services));
    EXPECT_EQ(treeOf(services), (std::set<std::string>{
                                    kBundle,
                                    kBundle + "/Contents",
                                    kBundle + "/Contents/Info.plist",
                                    kBundle + "/Contents/document.wflow",
                                    kBundle + "/Contents/vudoduz-with-marlox.sh",
                                    kBundle + "/Contents/vudoduz-with-marlox.desktop",
                                    "vudoduz-with-marlox.desktop -> " + kBundle + "/Contents/vudoduz-with-marlox.desktop",
                                }));
    EXPECT_EQ(readFile(bundle / "Contents/Info.plist"), QA::infoPlistXML());
    EXPECT_EQ(readFile(bundle / "Contents/document.wflow"), QA::documentWflowXML());
    EXPECT_EQ(readFile(bundle / "Contents/vudoduz-with-marlox.sh"), QA::linuxScript());
    EXPECT_TRUE(executable(bundle / "Contents/vudoduz-with-marlox.sh"));
    // The link beside the bundle resolves to the action file inside it.
    EXPECT_EQ(readFile(services / "vudoduz-with-marlox.desktop"),
              QA::linuxActionEntry(bundle / "Contents/vudoduz-with-marlox.sh"));
}

TEST(QuickAction, InstallReplacesTheWholeBundle) {
    TempDir dir;
    const fs::path bundle = dir / kBundle;
    fs::create_directories(bundle / "Contents" / "Resources");
    writeText(bundle / "Contents" / "Info.plist", "old");
    writeText(bundle / "Contents" / "Resources" / "user-note.txt", "mine");
    writeText(bundle / "README", "mine");
    writeText(dir / "vudoduz-with-marlox.desktop", "stale action");
    writeText(dir / "other-action.desktop", "not ours");

    QA::install(dir.path());
    std::set<std::string> bundleTree;
    for (const auto& e : treeOf(dir.path()))
        if (e.starts_with(kBundle)) bundleTree.insert(e);
    EXPECT_EQ(bundleTree, (std::set<std::string>{kBundle, kBundle + "/Contents", kBundle + "/Contents/Info.plist",
                                                 kBundle + "/Contents/document.wflow",
                                                 kBundle + "/Contents/vudoduz-with-marlox.sh",
                                                 kBundle + "/Contents/vudoduz-with-marlox.desktop"}));
    EXPECT_EQ(readFile(bundle / "Contents" / "Info.plist"), QA::infoPlistXML());
    EXPECT_TRUE(fs::is_symlink(dir / "vudoduz-with-marlox.desktop"));
    EXPECT_EQ(dir.read("other-action.desktop"), "not ours");

    // Installing again over a fresh install gives the same result.
    QA::install(dir.path());
    EXPECT_EQ(readFile(bundle / "Contents" / "document.wflow"), QA::documentWflowXML());
}

TEST(QuickAction, PresenceLooksOnlyAtInfoPlist) {
    TempDir dir;
    const fs::path contents = dir / kBundle / "Contents";
    fs::create_directories(contents);
    writeText(contents / "document.wflow", QA::documentWflowXML());
    EXPECT_FALSE(QA::isInstalled(dir.path()));
    fs::remove(contents / "document.wflow");
    writeText(contents / "Info.plist", "not even a plist");
    EXPECT_TRUE(QA::isInstalled(dir.path()));
}

TEST(QuickAction, UninstallRemovesBundleAndLinkAndNothingElse) {
    TempDir dir;
    writeText(dir / "other-action.desktop", "not ours");
    EXPECT_NO_THROW(QA::uninstall(dir.path()));  // nothing installed: no error, no change
    EXPECT_EQ(treeOf(dir.path()), std::set<std::string>{"other-action.desktop"});
    EXPECT_NO_THROW(QA::uninstall(dir / "missing"));
    EXPECT_FALSE(fs::exists(dir / "missing"));

    QA::install(dir.path());
    QA::uninstall(dir.path());
    EXPECT_FALSE(QA::isInstalled(dir.path()));
    EXPECT_EQ(treeOf(dir.path()), std::set<std::string>{"other-action.desktop"});
}

TEST(QuickAction, RelativeServicesFolderGivesAnAbsoluteExec) {
    TempDir dir;
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    QA::install(fs::path("actions"));
    const std::string entry = readFile(dir / "actions" / QA::actionFileName);
    fs::current_path(before);
    EXPECT_NE(entry.find("\nExec=/bin/sh \"" + (dir / "actions" / kBundle / "Contents" / QA::scriptFileName).string() + "\" %F\n"),
              std::string::npos)
        << entry;
}

TEST(QuickAction, FileSystemFailuresThrow) {
    TempDir dir;
    writeText(dir / "plain-file", "x");
    EXPECT_THROW(QA::install(dir / "plain-file" / "actions"), fs::filesystem_error);
    if (::geteuid() != 0) {  // root writes through permissions
        fs::create_directories(dir / "ro");
        fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_THROW(QA::install(dir / "ro"), fs::filesystem_error);
        fs::permissions(dir / "ro", fs::perms::owner_all);
    }
}

// ---- the source link ----

TEST(QuickAction, SourceLink) {
    EXPECT_EQ(QA::sourceURLString({}), "marlox-offload://setSource?paths=%5B%5D");
    // The platform JSON writer writes "/" as "\/"; space and each UTF-8 byte are encoded; -_.~ stay.
    EXPECT_EQ(QA::sourceURLString({"/Volumes/A 001"}),
              "marlox-offload://setSource?paths=%5B%22%5C%2FVolumes%5C%2FA%20001%22%5D");
    EXPECT_EQ(QA::sourceURLString({"Caf\u00e9-_.~", "b"}),
              "marlox-offload://setSource?paths=%5B%22Caf%C3%A9-_.~%22%2C%22b%22%5D");
    EXPECT_EQ(QA::sourceURLString({"a\"b\\c\nd"}),
              "marlox-offload://setSource?paths=%5B%22a%5C%22b%5C%5Cc%5Cnd%22%5D");
    // Not valid UTF-8: the link for "[]", never a mangled path.
    EXPECT_EQ(QA::sourceURLString({"/ok", "bad\xC3"}), "marlox-offload://setSource?paths=%5B%5D");

    const std::vector<std::string> paths = {"/Volumes/A001 \u65e5\u672c", "it's \"quoted\"\t\\", ""};
    const std::string link = QA::sourceURLString(paths);
    ASSERT_TRUE(link.starts_with("marlox-offload://setSource?paths="));
    EXPECT_EQ(json::parse(percentDecode(link.substr(33))).get<std::vector<std::string>>(), paths);
}

TEST(QuickAction, PercentEncodingKeepsExactlyTheUnreservedSet) {
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    const std::string enc = QA::percentEncode(all);
    std::string kept;
    for (size_t i = 0; i < enc.size(); ++i) {
        if (enc[i] == '%') i += 2;
        else kept += enc[i];
    }
    EXPECT_EQ(kept, "-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz~");
    EXPECT_EQ(kept.size(), 66u);
    EXPECT_EQ(QA::percentEncode("\xFF/ "), "%FF%2F%20");
}

// ---- running the scripts ----

namespace {

// Names a file manager can hand over: space, quote, backslash, newline, tab, non-ASCII letters.
const std::vector<std::string> kAwkwardPaths = {
    "/media/dit/A001 CARD",
    "/media/dit/say \"cheese\"",
    "/media/dit/back\\slash\\",
    "/media/dit/two\nlines\n",
    "/media/dit/tab\there",
    "/media/dit/\u00c9quipe \u65e5\u672c \u05e9\u05dc\u05d5\u05dd",
    "/media/dit/ctrl\x01\x1f\r\b\f-_.~%",
};

// The compact array as the script builds it: the JSON writer's escapes, "/" left as it is.
std::string scriptJson(const std::vector<std::string>& paths) {
    std::string s = "[";
    for (size_t i = 0; i < paths.size(); ++i) {
        if (i) s += ',';
        marlox::appendJsonString(s, paths[i], /*escapeSlashes=*/false);
    }
    return s + "]";
}

struct FakeOpener {
    TempDir dir;
    fs::path record = dir / "recorded";
    // A stand-in for the opener that records its one argument and how many it got.
    fs::path make(const std::string& name) {
        const fs::path p = dir / name;
        writeText(p, "#!/bin/sh\nprintf '%s' \"$#\" > '" + record.string() + ".count'\nprintf '%s' \"$1\" > '" + record.string() + "'\n",
                  kExecutable);
        return p;
    }
    bool called() const { return fs::exists(record); }
    std::string link() const { return readFile(record); }
    std::string count() const { return readFile(record.string() + ".count"); }
};

void expectLinkCarries(const std::string& link, const std::vector<std::string>& paths) {
    const std::string prefix = "marlox-offload://setSource?paths=";
    ASSERT_TRUE(link.starts_with(prefix)) << link;
    const std::string encoded = link.substr(prefix.size());
    EXPECT_EQ(encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.~%"),
              std::string::npos);
    const std::string decoded = percentDecode(encoded);
    json parsed;
    ASSERT_NO_THROW(parsed = json::parse(decoded)) << decoded;
    EXPECT_EQ(parsed.get<std::vector<std::string>>(), paths);
    EXPECT_EQ(decoded, scriptJson(paths));
}

}  // namespace

TEST(QuickAction, LinuxScriptOffloadsAwkwardNames) {
    if (!tool("perl")) GTEST_SKIP() << "perl is not installed";
    TempDir services;
    const fs::path script = QA::install(services.path()) / "Contents" / QA::scriptFileName;
    for (const std::string shell : {"/bin/bash", "/bin/sh"}) {
        if (!executable(shell)) continue;
        for (const auto& perlUnicode : {std::string(), std::string("SDA")}) {
            FakeOpener opener;
            opener.make("xdg-open");
            const std::string path = opener.dir.path().string() + ":" + std::getenv("PATH");
            std::vector<std::string> argv = {shell, script.string()};
            argv.insert(argv.end(), kAwkwardPaths.begin(), kAwkwardPaths.end());
            ASSERT_EQ(run(argv, {{"PATH", path}, {"PERL_UNICODE", perlUnicode}}), 0) << shell;
            ASSERT_TRUE(opener.called()) << shell;
            EXPECT_EQ(opener.count(), "1");
            expectLinkCarries(opener.link(), kAwkwardPaths);
        }
    }
}

TEST(QuickAction, LinuxScriptWithoutSelectionOpensNothing) {
    TempDir services;
    const fs::path script = QA::install(services.path()) / "Contents" / QA::scriptFileName;
    FakeOpener opener;
    opener.make("xdg-open");
    EXPECT_EQ(run({"/bin/bash", script.string()}, {{"PATH", opener.dir.path().string() + ":" + std::getenv("PATH")}}), 0);
    EXPECT_FALSE(opener.called());
}

TEST(QuickAction, ActionExecRunsTheInstalledScript) {
    // The action file's Exec line, read back as a file manager does (string unescape, then the
    // double-quote rules, %F as shell-quoted names), runs the script on the selection. The
    // services folder has characters that need quoting. The test runs the line through sh -c.
    if (!tool("perl")) GTEST_SKIP() << "perl is not installed";
    TempDir dir;
    const fs::path services = dir / "we$ird `dir` \"100%\" back\\slash";
    QA::install(services);
    const std::string entry = readFile(services / QA::actionFileName);
    const auto at = entry.find("\nExec=");
    ASSERT_NE(at, std::string::npos);
    std::string exec = entry.substr(at + 6, entry.find('\n', at + 1) - at - 6);
    std::string unescaped;  // desktop string unescape: only \\ occurs here
    for (size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] == '\\' && i + 1 < exec.size() && exec[i + 1] == '\\') ++i;
        unescaped += exec[i];
    }
    ASSERT_TRUE(unescaped.ends_with(" %F"));
    std::string command = unescaped.substr(0, unescaped.size() - 3);
    for (size_t p; (p = command.find("%%")) != std::string::npos;) command.replace(p, 2, "%");
    const std::vector<std::string> selection = {"/media/dit/A001", "/media/dit/it's B002"};
    for (const auto& s : selection) {
        std::string quoted = " '";
        for (char c : s) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        command += quoted + "'";
    }
    FakeOpener opener;
    opener.make("xdg-open");
    ASSERT_EQ(run({"/bin/sh", "-c", command}, {{"PATH", opener.dir.path().string() + ":" + std::getenv("PATH")}}), 0) << command;
    ASSERT_TRUE(opener.called());
    expectLinkCarries(opener.link(), selection);
}

TEST(QuickAction, WorkflowScriptRunsOnLinuxWithAFakeOpen) {
    if (!executable("/usr/bin/perl") || !executable("/bin/bash"))
        GTEST_SKIP() << "the workflow script needs /usr/bin/perl and /bin/bash";
    FakeOpener opener;
    const fs::path fakeOpen = opener.make("open");
    std::string script = QA::workflowScript();
    const auto at = script.find("/usr/bin/open ");
    ASSERT_NE(at, std::string::npos);
    script.replace(at, 13, fakeOpen.string());
    const fs::path copy = opener.dir / "workflow.sh";
    writeText(copy, script);
    std::vector<std::string> argv = {"/bin/bash", copy.string()};
    argv.insert(argv.end(), kAwkwardPaths.begin(), kAwkwardPaths.end());
    ASSERT_EQ(run(argv), 0);
    ASSERT_TRUE(opener.called());
    expectLinkCarries(opener.link(), kAwkwardPaths);
    // Apart from "/" (which the platform JSON writer writes as "\/"), the same link as ours.
    std::string ours = percentDecode(QA::sourceURLString(kAwkwardPaths).substr(33));
    for (size_t p; (p = ours.find("\\/")) != std::string::npos;) ours.erase(p, 1);
    EXPECT_EQ(percentDecode(opener.link().substr(33)), ours);
}

// ---- desktop entries ----

TEST(QuickAction, DesktopFilesValidate) {
    const auto validate = tool("desktop-file-validate");
    if (!validate) GTEST_SKIP() << "desktop-file-validate is not installed (package desktop-file-utils)";

    // The application's entry, registering the marlox-offload: handler.
    const auto resources = marlox::applicationResourceFolder();
    ASSERT_TRUE(resources);
    const fs::path appEntry = *resources / "linux" / "marlox-zidodev.desktop";
    const std::string app = readFile(appEntry);
    EXPECT_NE(app.find("\nMimeType=x-scheme-handler/marlox-offload;"), std::string::npos);
    EXPECT_NE(app.find("\nExec=marlox-zidodev %u\n"), std::string::npos);
    EXPECT_EQ(run({validate->string(), appEntry.string()}), 0);

    // The action file: desktop-file-validate knows only Application, Link and Directory entries,
    // so it refuses Type=Action and the two action keys of the main group; it still checks the
    // syntax, the escapes and the encoding of the whole file. Run it and require that those three
    // are its only complaints.
    TempDir dir;
    const fs::path services = dir / "we$ird `dir` \"100%\"";
    QA::install(services);
    const fs::path action = services / QA::workflowURL(services).filename() / "Contents" / QA::actionFileName;
    const fs::path report = dir / "report.txt";
    {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        const std::string v = validate->string(), a = action.string();
        char* argv[] = {const_cast<char*>(v.c_str()), const_cast<char*>(a.c_str()), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, v.c_str(), &fa, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    std::vector<std::string> complaints;
    for (const auto& line : linesOf(readFile(report)))
        if (!line.empty()) complaints.push_back(line.substr(line.find(": ") + 2));
    EXPECT_EQ(complaints, (std::vector<std::string>{
                              "error: value \"Action\" for key \"Type\" in group \"Desktop Entry\" is not a registered type value (\"Application\", \"Link\" and \"Directory\")",
                              "error: file contains key \"Tooltip\" in group \"Desktop Entry\", but keys extending the format should start with \"X-\"",
                              "error: file contains key \"Profiles\" in group \"Desktop Entry\", but keys extending the format should start with \"X-\"",
                          }));

    // Its Name and Exec lines, moved into an application entry, validate cleanly: the Exec
    // quoting of a folder with $, `, " and % is what the Desktop Entry spec asks for.
    const std::string entry = readFile(action);
    const auto lineWith = [&](const std::string& key) {
        const auto at = entry.find("\n" + key + "=");
        return entry.substr(at + 1, entry.find('\n', at + 1) - at - 1);
    };
    const fs::path asApp = dir / "as-application.desktop";
    writeText(asApp, "[Desktop Entry]\nType=Application\n" + lineWith("Name") + "\n" + lineWith("Exec") + "\n");
    EXPECT_EQ(run({validate->string(), asApp.string()}), 0) << readFile(asApp);
}

// ---- the registry refresh ----

TEST(QuickAction, FlushWithoutTheToolStartsNothing) {
    TempDir dir;
    fs::create_directories(dir / "bin");
    // Present but not executable: it does not count.
    writeText(dir / "bin" / "update-desktop-database", "#!/bin/sh\ntouch '" + (dir / "ran").string() + "'\n");
    ScopedEnv path("PATH", (dir / "bin").string());
    const auto start = std::chrono::steady_clock::now();
    QA::flushServicesCache();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_FALSE(fs::exists(dir / "ran"));
}

TEST(QuickAction, FlushRunsUpdateDesktopDatabaseOnTheApplicationsFolder) {
    TempDir dir;
    fs::create_directories(dir / "bin");
    const fs::path log = dir / "args";
    writeText(dir / "bin" / "update-desktop-database",
              "#!/bin/sh\nprintf '%s|' \"$@\" > '" + log.string() + "'\necho noise\necho noise >&2\nexit 3\n", kExecutable);
    ScopedEnv path("PATH", "/nonexistent:" + (dir / "bin").string());
    ScopedEnv data("XDG_DATA_HOME", (dir / "data").string());
    QA::flushServicesCache();  // waits; the exit status 3 is ignored
    EXPECT_EQ(readFile(log), (dir / "data" / "applications").string() + "|");
}
