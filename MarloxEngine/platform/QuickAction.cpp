#include "platform/QuickAction.h"

#include "base/JsonWriter.h"
#include "base/Utf8.h"
#include "platform/AppPaths.h"
#include "platform/BoundedProcess.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace marlox::QuickAction {
namespace {

// ---- Fixed text of the bundle files. The plist lines are indented with real tab characters. ----

// Info.plist up to and including the opening string tag of NSMenuItem/default.
constexpr std::string_view kInfoHead = R"plist(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>NSServices</key>
	<array>
		<dict>
			<key>NSBackgroundColorName</key>
			<string>background</string>
			<key>NSIconName</key>
			<string>NSActionTemplate</string>
			<key>NSMenuItem</key>
			<dict>
				<key>default</key>
				<string>)plist";
// Info.plist from the closing string tag of NSMenuItem/default on.
constexpr std::string_view kInfoTail = R"plist(</string>
			</dict>
			<key>NSMessage</key>
			<string>runWorkflowAsService</string>
			<key>NSRequiredContext</key>
			<dict>
				<key>NSApplicationIdentifier</key>
				<array>
					<string>com.apple.finder</string>
				</array>
			</dict>
			<key>NSSendFileTypes</key>
			<array>
				<string>public.folder</string>
				<string>public.item</string>
			</array>
			<key>NSServiceMode</key>
			<string>file</string>
		</dict>
	</array>
</dict>
</plist>)plist";

// document.wflow up to and including the opening string tag of ActionParameters/COMMAND_STRING.
constexpr std::string_view kWflowHead = R"plist(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>AMApplicationBuild</key>
	<string>528</string>
	<key>AMApplicationVersion</key>
	<string>2.10</string>
	<key>AMDocumentVersion</key>
	<string>2</string>
	<key>actions</key>
	<array>
		<dict>
			<key>action</key>
			<dict>
				<key>AMAccepts</key>
				<dict>
					<key>Container</key>
					<string>List</string>
					<key>Optional</key>
					<true/>
					<key>Types</key>
					<array>
						<string>com.apple.cocoa.string</string>
					</array>
				</dict>
				<key>AMActionVersion</key>
				<string>2.0.3</string>
				<key>AMApplication</key>
				<array>
					<string>Automator</string>
				</array>
				<key>AMParameterProperties</key>
				<dict>
					<key>COMMAND_STRING</key>
					<dict/>
					<key>CheckedForUserDefaultShell</key>
					<dict/>
					<key>inputMethod</key>
					<dict/>
					<key>shell</key>
					<dict/>
					<key>source</key>
					<dict/>
				</dict>
				<key>AMProvides</key>
				<dict>
					<key>Container</key>
					<string>List</string>
					<key>Types</key>
					<array>
						<string>com.apple.cocoa.string</string>
					</array>
				</dict>
				<key>ActionBundlePath</key>
				<string>/System/Library/Automator/Run Shell Script.action</string>
				<key>ActionName</key>
				<string>Run Shell Script</string>
				<key>ActionParameters</key>
				<dict>
					<key>COMMAND_STRING</key>
					<string>)plist";
// document.wflow from the closing string tag of ActionParameters/COMMAND_STRING on.
constexpr std::string_view kWflowTail = R"plist(</string>
					<key>CheckedForUserDefaultShell</key>
					<true/>
					<key>inputMethod</key>
					<integer>1</integer>
					<key>shell</key>
					<string>/bin/bash</string>
					<key>source</key>
					<string></string>
				</dict>
				<key>BundleIdentifier</key>
				<string>com.apple.RunShellScript</string>
				<key>CFBundleVersion</key>
				<string>2.0.3</string>
				<key>CanShowSelectedItemsWhenRun</key>
				<false/>
				<key>CanShowWhenRun</key>
				<true/>
				<key>Category</key>
				<array>
					<string>AMCategoryUtilities</string>
				</array>
				<key>Class Name</key>
				<string>RunShellScriptAction</string>
				<key>InputUUID</key>
				<string>C0FFEE00-0000-4000-8000-000000000001</string>
				<key>Keywords</key>
				<array>
					<string>Shell</string>
					<string>Script</string>
					<string>Command</string>
					<string>Run</string>
					<string>Unix</string>
				</array>
				<key>OutputUUID</key>
				<string>C0FFEE00-0000-4000-8000-000000000002</string>
				<key>UUID</key>
				<string>C0FFEE00-0000-4000-8000-000000000003</string>
				<key>UnlocalizedApplications</key>
				<array>
					<string>Automator</string>
				</array>
				<key>arguments</key>
				<dict>
					<key>0</key>
					<dict>
						<key>default value</key>
						<integer>0</integer>
						<key>name</key>
						<string>inputMethod</string>
						<key>required</key>
						<string>0</string>
						<key>type</key>
						<string>0</string>
						<key>uuid</key>
						<string>0</string>
					</dict>
					<key>1</key>
					<dict>
						<key>default value</key>
						<string></string>
						<key>name</key>
						<string>source</string>
						<key>required</key>
						<string>0</string>
						<key>type</key>
						<string>0</string>
						<key>uuid</key>
						<string>1</string>
					</dict>
					<key>2</key>
					<dict>
						<key>default value</key>
						<false/>
						<key>name</key>
						<string>CheckedForUserDefaultShell</string>
						<key>required</key>
						<string>0</string>
						<key>type</key>
						<string>0</string>
						<key>uuid</key>
						<string>2</string>
					</dict>
					<key>3</key>
					<dict>
						<key>default value</key>
						<string>/bin/sh</string>
						<key>name</key>
						<string>shell</string>
						<key>required</key>
						<string>0</string>
						<key>type</key>
						<string>0</string>
						<key>uuid</key>
						<string>3</string>
					</dict>
					<key>4</key>
					<dict>
						<key>default value</key>
						<string></string>
						<key>name</key>
						<string>COMMAND_STRING</string>
						<key>required</key>
						<string>0</string>
						<key>type</key>
						<string>0</string>
						<key>uuid</key>
						<string>4</string>
					</dict>
				</dict>
				<key>isViewVisible</key>
				<integer>1</integer>
				<key>location</key>
				<string>309.000000:253.000000</string>
				<key>nibPath</key>
				<string>/System/Library/Automator/Run Shell Script.action/Contents/Resources/main.nib</string>
			</dict>
			<key>isViewVisible</key>
			<integer>1</integer>
		</dict>
	</array>
	<key>connectors</key>
	<dict/>
	<key>workflowMetaData</key>
	<dict>
		<key>applicationBundleIDsByPath</key>
		<dict/>
		<key>applicationPaths</key>
		<array/>
		<key>inputTypeIdentifier</key>
		<string>com.apple.Automator.fileSystemObject</string>
		<key>outputTypeIdentifier</key>
		<string>com.apple.Automator.nothing</string>
		<key>presentationMode</key>
		<integer>11</integer>
		<key>processesInput</key>
		<integer>0</integer>
		<key>serviceApplicationBundleID</key>
		<string>com.apple.finder</string>
		<key>serviceApplicationPath</key>
		<string>/System/Library/CoreServices/Finder.app</string>
		<key>serviceInputTypeIdentifier</key>
		<string>com.apple.Automator.fileSystemObject</string>
		<key>serviceOutputTypeIdentifier</key>
		<string>com.apple.Automator.nothing</string>
		<key>serviceProcessesInput</key>
		<integer>0</integer>
		<key>systemImageName</key>
		<string>NSActionTemplate</string>
		<key>useAutomaticInputType</key>
		<integer>0</integer>
		<key>workflowTypeIdentifier</key>
		<string>com.apple.Automator.servicesMenu</string>
	</dict>
</dict>
</plist>)plist";

// The workflow script in five pieces: head, service name, middle, scheme, tail.
// Mended from the documented text on its tenth line: every path is escaped by perl alone, which
// turns backslash and double quote into \\ and \" and U+0000..U+001F into \n \t \r \b \f or
// \u00xx, so a name holding a newline or a tab still makes valid JSON. (The documented sed step
// escaped only \ and ", and a sed that adds a final line feed would have made a later control
// escape add \n to every path, so the whole escape is one perl pass over the exact bytes.)
constexpr std::string_view kScriptHead = "#!/bin/bash\n# \"";
constexpr std::string_view kScriptMiddle = R"sh(" — Finder Quick Action installed by Marlox Vudoduz.
# Receives the selected folders / cards as arguments, builds a JSON array of their
# POSIX paths, percent-encodes it as a URL query value, and opens Marlox with the
# selection as its offload source.
[ "$#" -eq 0 ] && exit 0
json="["
sep=""
for f in "$@"; do
  esc=$(printf '%s' "$f" | /usr/bin/perl -0777 -pe 's/(["\\])/\\$1/g; s/\n/\\n/g; s/\t/\\t/g; s/\r/\\r/g; s/\x08/\\b/g; s/\f/\\f/g; s/([\x00-\x1F])/sprintf("\\u%04x", ord($1))/ge')
  json="${json}${sep}\"${esc}\""
  sep=","
done
json="${json}]"
enc=$(printf '%s' "$json" | /usr/bin/perl -0777 -pe 's/([^A-Za-z0-9_.~-])/sprintf("%%%02X", ord($1))/ge')
/usr/bin/open ")sh";
constexpr std::string_view kScriptTail = "://setSource?paths=${enc}\"";

// The Linux script: the same steps in POSIX sh, with the tools found on PATH, perl kept on
// bytes whatever PERL_UNICODE says (-C0), and the link handed to xdg-open.
constexpr std::string_view kLinuxScriptMiddle = R"sh(" — file-manager action installed by Marlox Vudoduz.
# Receives the selected folders / cards as arguments, builds a JSON array of their
# paths, percent-encodes it as a URL query value, and opens Marlox with the
# selection as its offload source.
[ "$#" -eq 0 ] && exit 0
json="["
sep=""
for f in "$@"; do
  esc=$(printf '%s' "$f" | perl -C0 -0777 -pe 's/(["\\])/\\$1/g; s/\n/\\n/g; s/\t/\\t/g; s/\r/\\r/g; s/\x08/\\b/g; s/\f/\\f/g; s/([\x00-\x1F])/sprintf("\\u%04x", ord($1))/ge')
  json="${json}${sep}\"${esc}\""
  sep=","
done
json="${json}]"
enc=$(printf '%s' "$json" | perl -C0 -0777 -pe 's/([^A-Za-z0-9_.~-])/sprintf("%%%02X", ord($1))/ge')
xdg-open ")sh";

constexpr std::string_view kSourceLinkPrefix = "marlox-offload://setSource?paths=";

std::string xmlEscaped(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

// A desktop-entry string value: backslash, newline, tab and carriage return escaped, and a
// leading space kept as \s.
std::string desktopStringValue(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case ' ': out += i == 0 ? "\\s" : " "; break;
        default: out += c;
        }
    }
    return out;
}

// One argument of an Exec line: double-quoted, with ", `, $ and \ escaped by a backslash and
// % doubled (Desktop Entry spec; also what g_shell_parse_argv reads back).
std::string execArgument(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    out += '"';
    return out;
}

// The 66 unreserved characters; a constant table, so concurrent first use is safe.
constexpr std::array<bool, 256> kUnreserved = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.~"))
        t[c] = true;
    return t;
}();

[[noreturn]] void throwErrno(const char* what, const fs::path& p) {
    throw fs::filesystem_error(what, p, std::error_code(errno, std::system_category()));
}

// A plain, non-atomic write of the whole text.
void writeFile(const fs::path& p, std::string_view bytes, mode_t mode = 0644) {
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) throwErrno("cannot create file", p);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            ::close(fd);
            errno = e;
            throwErrno("cannot write file", p);
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) throwErrno("cannot write file", p);
}

bool existsNoFollow(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

fs::path servicesFolder(const Folder& servicesDir) { return servicesDir ? *servicesDir : defaultServicesDir(); }

fs::path actionLink(const Folder& servicesDir) { return servicesFolder(servicesDir) / actionFileName; }

// Removes the link beside the bundle when something is there (a directory only when empty).
void removeActionLink(const fs::path& link) {
    if (existsNoFollow(link)) fs::remove(link);
}

}  // namespace

fs::path defaultServicesDir() { return AppPaths::dataHome() / "file-manager" / "actions"; }

fs::path workflowURL(const Folder& in) { return servicesFolder(in) / (std::string(serviceName) + ".workflow"); }

bool isInstalled(const Folder& servicesDir) {
    std::error_code ec;
    return fs::exists(workflowURL(servicesDir) / "Contents" / "Info.plist", ec);
}

fs::path install(const Folder& servicesDir) {
    const fs::path bundle = workflowURL(servicesDir);
    const fs::path contents = bundle / "Contents";
    const fs::path link = actionLink(servicesDir);
    if (existsNoFollow(bundle)) fs::remove_all(bundle);
    removeActionLink(link);
    fs::create_directories(contents);
    writeFile(contents / "Info.plist", infoPlistXML());
    writeFile(contents / "document.wflow", documentWflowXML());
    const fs::path script = contents / scriptFileName;
    writeFile(script, linuxScript(), 0755);
    writeFile(contents / actionFileName, linuxActionEntry(fs::absolute(script)));
    fs::create_symlink(bundle.filename() / "Contents" / actionFileName, link);
    return bundle;
}

void uninstall(const Folder& servicesDir) {
    const fs::path bundle = workflowURL(servicesDir);
    if (existsNoFollow(bundle)) fs::remove_all(bundle);
    removeActionLink(actionLink(servicesDir));
}

void flushServicesCache() {
    const auto tool = BoundedProcess::findOnPath("update-desktop-database");
    if (!tool) return;
    BoundedProcess::Options options;
    options.timeout = registryRefreshTimeoutSeconds;
    options.captureOutput = false;
    BoundedProcess::run({*tool, (AppPaths::dataHome() / "applications").string()}, options);
}

std::string infoPlistXML() {
    std::string out(kInfoHead);
    out += xmlEscaped(serviceName);
    out += kInfoTail;
    return out;
}

std::string workflowScript() {
    std::string s(kScriptHead);
    s += serviceName;
    s += kScriptMiddle;
    s += urlScheme;
    s += kScriptTail;
    return s;
}

std::string documentWflowXML() {
    std::string out(kWflowHead);
    out += xmlEscaped(workflowScript());
    out += kWflowTail;
    return out;
}

std::string linuxScript() {
    std::string s = "#!/bin/sh\n# \"";
    s += serviceName;
    s += kLinuxScriptMiddle;
    s += urlScheme;
    s += kScriptTail;
    s += '\n';
    return s;
}

std::string linuxActionEntry(const fs::path& scriptPath) {
    std::string e = "[Desktop Entry]\n"
                    "Type=Action\n"
                    "Name=";
    e += desktopStringValue(serviceName);
    e += "\n"
         "Tooltip=Offload the selected folders or cards with Marlox Vudoduz\n"
         "Icon=marlox-zidodev\n"
         "Profiles=default;\n"
         "\n"
         "[X-Action-Profile default]\n"
         "Name=Selected folders or cards\n"
         "MimeTypes=all/all;\n"
         "SelectionCount=>0\n"
         "Exec=";
    e += desktopStringValue("/bin/sh " + execArgument(scriptPath.string()) + " %F");
    e += '\n';
    return e;
}

std::string percentEncode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (kUnreserved[c]) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

std::string sourceURLString(const std::vector<std::string>& paths) {
    // The platform writer takes only valid text; a path that is not valid UTF-8 cannot be
    // serialised as it is, so the whole list falls back to "[]" (never a mangled path).
    std::string json = "[";
    for (size_t i = 0; i < paths.size(); ++i) {
        if (!Utf8::isValid(paths[i])) { json = "["; break; }
        if (i) json += ',';
        appendJsonString(json, paths[i], /*escapeSlashes=*/true);
    }
    json += ']';
    std::string out(kSourceLinkPrefix);
    out += percentEncode(json);
    return out;
}

}  // namespace marlox::QuickAction
