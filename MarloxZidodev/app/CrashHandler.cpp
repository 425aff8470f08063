#include "app/CrashHandler.h"

#include <elf.h>
#include <execinfo.h>
#include <link.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/CivilDate.h"
#include "base/FileIO.h"
#include "base/JsonWriter.h"
#include "platform/AppPaths.h"
#include "platform/EngineInfo.h"

namespace marlox::zidodev::CrashHandler {
namespace {

constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::string_view reportPrefix = "marlox-zidodev-";
constexpr std::string_view workingName = ".crash-report.partial";

// Prepared by install(); read-only once the handler is in place.
int folderFd = -1;
char headerLine[4096];
std::size_t headerLength = 0;
char fixedBody[8192];  // `"procPath":…,"osVersion":{…},` members of the body
std::size_t fixedBodyLength = 0;
char archText[64];
std::size_t archLength = 0;

// The handler's own storage: nothing is allocated while it runs.
char mapsText[1 << 20];
void* returnAddresses[128];
alignas(16) char alternateStack[1 << 16];
std::atomic<long> handlingThread{0};

struct MappedImage {
    const char* path;
    std::size_t pathLength;
    std::uint64_t base, end;
};
MappedImage images[128];

// Bytes collected into a small buffer and written with write(2) when it fills.
class Out {
public:
    explicit Out(int fd) : fd_(fd) {}
    ~Out() { flush(); }
    void put(const char* bytes, std::size_t length) {
        for (std::size_t i = 0; i < length; ++i) {
            if (used_ == sizeof buffer_) flush();
            buffer_[used_++] = bytes[i];
        }
    }
    void put(std::string_view text) { put(text.data(), text.size()); }
    void decimal(std::uint64_t value, int minimumDigits = 1) {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0 || n < minimumDigits);
        while (n > 0) put(&digits[--n], 1);
    }
    void hex(std::uint64_t value, int minimumDigits) {
        char digits[20];
        int n = 0;
        do {
            digits[n++] = "0123456789abcdef"[value & 15];
            value >>= 4;
        } while (value != 0 || n < minimumDigits);
        while (n > 0) put(&digits[--n], 1);
    }
    // A JSON string literal; control bytes as \u00XX, "/" as "\/" like every JSON this system writes.
    void jsonString(const char* bytes, std::size_t length) {
        put("\"", 1);
        for (std::size_t i = 0; i < length; ++i) {
            const unsigned char c = static_cast<unsigned char>(bytes[i]);
            if (c == '"' || c == '\\' || c == '/') {
                put("\\", 1);
                put(&bytes[i], 1);
            } else if (c < 0x20) {
                put("\\u00", 4);
                hex(c, 2);
            } else {
                put(&bytes[i], 1);
            }
        }
        put("\"", 1);
    }
    void flush() {
        std::size_t done = 0;
        while (done < used_) {
            const auto n = ::write(fd_, buffer_ + done, used_ - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        used_ = 0;
    }

private:
    int fd_;
    char buffer_[4096];
    std::size_t used_ = 0;
};

struct SignalText {
    int number;
    const char* name;
    const char* description;
};
constexpr SignalText signalTexts[] = {
    {SIGSEGV, "SIGSEGV", "Segmentation fault"}, {SIGBUS, "SIGBUS", "Bus error"},
    {SIGFPE, "SIGFPE", "Floating point exception"}, {SIGILL, "SIGILL", "Illegal instruction"},
    {SIGABRT, "SIGABRT", "Aborted"},
};

const char* codeName(int signal, int code) {
    if (code == SI_USER) return "SI_USER";
    if (code == SI_TKILL) return "SI_TKILL";
    if (code == SI_QUEUE) return "SI_QUEUE";
    switch (signal) {
    case SIGSEGV: return code == SEGV_MAPERR ? "SEGV_MAPERR" : code == SEGV_ACCERR ? "SEGV_ACCERR" : nullptr;
    case SIGBUS: return code == BUS_ADRALN ? "BUS_ADRALN" : code == BUS_ADRERR ? "BUS_ADRERR" : code == BUS_OBJERR ? "BUS_OBJERR" : nullptr;
    case SIGFPE: return code == FPE_INTDIV ? "FPE_INTDIV" : code == FPE_FLTDIV ? "FPE_FLTDIV" : code == FPE_FLTINV ? "FPE_FLTINV" : nullptr;
    case SIGILL: return code == ILL_ILLOPC ? "ILL_ILLOPC" : code == ILL_ILLOPN ? "ILL_ILLOPN" : code == ILL_PRVOPC ? "ILL_PRVOPC" : nullptr;
    default: return nullptr;
    }
}

std::uint64_t programCounter(void* context) {
    const auto* uc = static_cast<const ucontext_t*>(context);
    if (!uc) return 0;
#if defined(__x86_64__)
    return static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return uc->uc_mcontext.pc;
#else
    return 0;
#endif
}

void captureTime(Out& out) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::int64_t days = now.tv_sec / 86400, rest = now.tv_sec % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    const auto date = CivilDate::civilFromDays(days);
    out.put("\"");
    out.decimal(static_cast<std::uint64_t>(date.year), 4);
    out.put("-");
    out.decimal(date.month, 2);
    out.put("-");
    out.decimal(date.day, 2);
    out.put(" ");
    out.decimal(static_cast<std::uint64_t>(rest / 3600), 2);
    out.put(":");
    out.decimal(static_cast<std::uint64_t>(rest % 3600 / 60), 2);
    out.put(":");
    out.decimal(static_cast<std::uint64_t>(rest % 60), 2);
    out.put(".");
    out.decimal(static_cast<std::uint64_t>(now.tv_nsec / 100000), 4);
    out.put(" +0000\"");
}

const char* parseHex(const char* at, const char* end, std::uint64_t& value) {
    value = 0;
    while (at < end) {
        const char c = *at;
        unsigned digit;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else break;
        value = value << 4 | digit;
        ++at;
    }
    return at;
}

// The mapping of /proc/self/maps that holds `address`: its load base (start minus file offset),
// its end and its path; false when none does or the line has no path.
bool findMapping(std::size_t mapsLength, std::uint64_t address, MappedImage& found) {
    const char* at = mapsText;
    const char* const end = mapsText + mapsLength;
    while (at < end) {
        const char* lineEnd = at;
        while (lineEnd < end && *lineEnd != '\n') ++lineEnd;
        std::uint64_t start = 0, stop = 0, offset = 0;
        const char* p = parseHex(at, lineEnd, start);
        if (p < lineEnd && *p == '-') p = parseHex(p + 1, lineEnd, stop);
        if (address >= start && address < stop) {
            // perms, offset, device, inode, then the path after the spaces.
            int field = 0;
            while (p < lineEnd && field < 4) {
                while (p < lineEnd && *p == ' ') ++p;
                if (field == 1) p = parseHex(p, lineEnd, offset);
                while (p < lineEnd && *p != ' ') ++p;
                ++field;
            }
            while (p < lineEnd && *p == ' ') ++p;
            if (p == lineEnd) return false;
            found = {p, static_cast<std::size_t>(lineEnd - p), start - offset, stop};
            return true;
        }
        at = lineEnd + 1;
    }
    return false;
}

// The end of the readable mapping that holds `address`; 0 when no readable mapping does.
std::uint64_t readableEnd(std::size_t mapsLength, std::uint64_t address) {
    const char* at = mapsText;
    const char* const end = mapsText + mapsLength;
    while (at < end) {
        const char* lineEnd = at;
        while (lineEnd < end && *lineEnd != '\n') ++lineEnd;
        std::uint64_t start = 0, stop = 0;
        const char* p = parseHex(at, lineEnd, start);
        if (p < lineEnd && *p == '-') p = parseHex(p + 1, lineEnd, stop);
        if (address >= start && address < stop) {
            while (p < lineEnd && *p == ' ') ++p;
            return p < lineEnd && *p == 'r' ? stop : 0;
        }
        at = lineEnd + 1;
    }
    return 0;
}

// The GNU build ID of the ELF image loaded at `base`, as lower-case hexadecimal, read from the
// process's own memory; only bytes that /proc/self/maps shows readable are touched. 0 when the
// image has none.
std::size_t buildID(std::size_t mapsLength, std::uint64_t base, char* hex, std::size_t capacity) {
    const std::uint64_t headerEnd = readableEnd(mapsLength, base);
    if (headerEnd < base + sizeof(ElfW(Ehdr))) return 0;
    const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(base);
    if (std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_phentsize != sizeof(ElfW(Phdr))) return 0;
    const std::uint64_t tableStart = base + header->e_phoff;
    const std::uint64_t tableEnd = tableStart + std::uint64_t{header->e_phnum} * sizeof(ElfW(Phdr));
    if (tableEnd < tableStart || tableEnd > headerEnd) return 0;
    const std::uint64_t bias = header->e_type == ET_DYN ? base : 0;
    const auto* table = reinterpret_cast<const ElfW(Phdr)*>(tableStart);
    auto aligned = [](std::uint64_t n) { return (n + 3) & ~std::uint64_t{3}; };
    for (std::size_t i = 0; i < header->e_phnum; ++i) {
        if (table[i].p_type != PT_NOTE) continue;
        const std::uint64_t start = bias + table[i].p_vaddr, stop = start + table[i].p_filesz;
        if (stop < start || readableEnd(mapsLength, start) < stop) continue;
        for (std::uint64_t at = start; at + sizeof(ElfW(Nhdr)) <= stop;) {
            const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(at);
            const std::uint64_t name = at + sizeof(ElfW(Nhdr));
            const std::uint64_t desc = name + aligned(note->n_namesz);
            const std::uint64_t next = desc + aligned(note->n_descsz);
            if (next > stop || next <= at) break;
            if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 &&
                std::memcmp(reinterpret_cast<const void*>(name), "GNU", 4) == 0) {
                std::size_t used = 0;
                for (std::uint32_t k = 0; k < note->n_descsz && used + 2 <= capacity; ++k) {
                    const auto byte = reinterpret_cast<const unsigned char*>(desc)[k];
                    hex[used++] = "0123456789abcdef"[byte >> 4];
                    hex[used++] = "0123456789abcdef"[byte & 15];
                }
                return used;
            }
            at = next;
        }
    }
    return 0;
}

std::size_t readMaps() {
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    std::size_t used = 0;
    while (used < sizeof mapsText) {
        const auto n = ::read(fd, mapsText + used, sizeof mapsText - used);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return used;
}

void writeReport(int fd, int number, const siginfo_t* info, void* context) {
    Out out(fd);
    out.put(headerLine, headerLength);
    out.put("{\"captureTime\":");
    captureTime(out);
    out.put(",");
    out.put(fixedBody, fixedBodyLength);
    out.put("\"pid\":");
    out.decimal(static_cast<std::uint64_t>(::getpid()));

    const SignalText* text = nullptr;
    for (const auto& t : signalTexts)
        if (t.number == number) text = &t;
    const char* name = text ? text->name : "SIGNAL";
    out.put(",\"exception\":{\"type\":\"");
    out.put(name);
    out.put("\",\"signal\":\"");
    out.put(name);
    out.put("\",\"codes\":\"");
    const int code = info ? info->si_code : 0;
    if (const char* codeText = codeName(number, code)) out.put(codeText);
    else {
        out.put("code ");
        if (code < 0) out.put("-");
        out.decimal(static_cast<std::uint64_t>(code < 0 ? -code : code));
    }
    if (info && code > 0) {
        out.put(" at 0x");
        out.hex(reinterpret_cast<std::uintptr_t>(info->si_addr), 16);
    }
    out.put("\"},\"termination\":{\"namespace\":\"SIGNAL\",\"code\":");
    out.decimal(static_cast<std::uint64_t>(number));
    out.put(",\"indicator\":\"");
    out.put(text ? text->description : "Signal");
    out.put(": ");
    out.decimal(static_cast<std::uint64_t>(number));
    out.put("\"},\"faultingThread\":0,\"threads\":[{\"id\":");
    out.decimal(static_cast<std::uint64_t>(::syscall(SYS_gettid)));
    out.put(",\"triggered\":true,\"frames\":[");

    // The interrupted instruction first, then the callers above it in the unwound stack.
    const std::uint64_t pc = programCounter(context);
    const int depth = ::backtrace(returnAddresses, static_cast<int>(std::size(returnAddresses)));
    int first = 0;
    for (int i = 0; i < depth; ++i)
        if (reinterpret_cast<std::uintptr_t>(returnAddresses[i]) == pc) {
            first = i + 1;
            break;
        }
    const std::size_t mapsLength = readMaps();
    std::size_t imageCount = 0;
    bool firstFrame = true;
    auto frame = [&](std::uint64_t address) {
        MappedImage mapping{};
        long index = -1;
        std::uint64_t offset = address;
        if (findMapping(mapsLength, address, mapping)) {
            for (std::size_t i = 0; i < imageCount; ++i)
                if (images[i].pathLength == mapping.pathLength && images[i].base == mapping.base &&
                    std::memcmp(images[i].path, mapping.path, mapping.pathLength) == 0) {
                    index = static_cast<long>(i);
                    images[i].end = std::max(images[i].end, mapping.end);
                }
            if (index < 0 && imageCount < std::size(images)) {
                images[imageCount] = mapping;
                index = static_cast<long>(imageCount++);
            }
            if (index >= 0) offset = address - mapping.base;
        }
        out.put(firstFrame ? "{\"imageIndex\":" : ",{\"imageIndex\":");
        firstFrame = false;
        if (index < 0) out.put("-1");
        else out.decimal(static_cast<std::uint64_t>(index));
        out.put(",\"imageOffset\":");
        out.decimal(offset);
        out.put("}");
    };
    if (pc != 0) frame(pc);
    for (int i = first; i < depth; ++i) frame(reinterpret_cast<std::uintptr_t>(returnAddresses[i]));
    out.put("]}],\"usedImages\":[");
    for (std::size_t i = 0; i < imageCount; ++i) {
        const auto& image = images[i];
        const char* name = image.path;
        for (std::size_t k = 0; k < image.pathLength; ++k)
            if (image.path[k] == '/') name = image.path + k + 1;
        out.put(i == 0 ? "{\"name\":" : ",{\"name\":");
        out.jsonString(name, static_cast<std::size_t>(image.path + image.pathLength - name));
        out.put(",\"path\":");
        out.jsonString(image.path, image.pathLength);
        char id[128];
        if (const std::size_t idLength = buildID(mapsLength, image.base, id, sizeof id)) {
            out.put(",\"uuid\":");
            out.jsonString(id, idLength);
        }
        out.put(",\"base\":");
        out.decimal(image.base);
        out.put(",\"size\":");
        out.decimal(image.end - image.base);
        out.put(",\"arch\":");
        out.jsonString(archText, archLength);
        out.put("}");
    }
    out.put("]}\n");
}

void onFatalSignal(int number, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    const long me = static_cast<long>(::syscall(SYS_gettid));
    long expected = 0;
    if (!handlingThread.compare_exchange_strong(expected, me)) {
        // Another thread is writing its report and will end the process; this one waits for it.
        // The same thread failing again inside the handler ends the process at once.
        if (expected != me)
            for (;;) ::pause();
    } else {
        const int fd = ::openat(folderFd, workingName.data(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            writeReport(fd, number, info, context);
            ::fsync(fd);
            ::close(fd);
            char name[96];
            std::size_t used = 0;
            auto add = [&](std::string_view part) {
                for (char c : part)
                    if (used + 1 < sizeof name) name[used++] = c;
            };
            auto addNumber = [&](std::uint64_t value) {
                char digits[24];
                int n = 0;
                do {
                    digits[n++] = static_cast<char>('0' + value % 10);
                    value /= 10;
                } while (value != 0);
                while (n > 0 && used + 1 < sizeof name) name[used++] = digits[--n];
            };
            timespec now{};
            ::clock_gettime(CLOCK_REALTIME, &now);
            add(reportPrefix);
            addNumber(static_cast<std::uint64_t>(now.tv_sec));
            add("-");
            addNumber(static_cast<std::uint64_t>(::getpid()));
            add(".ips");
            name[used] = '\0';
            ::renameat(folderFd, workingName.data(), folderFd, name);
        }
    }
    // The default action ends the process with the same signal (and a core file where enabled).
    for (const int s : fatalSignals) ::signal(s, SIG_DFL);
    ::raise(number);
    errno = savedErrno;
}

std::string trimmedFile(const char* path) {
    auto text = FileIO::readWhole(path, 4096).value_or("");
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

bool copyInto(char* target, std::size_t capacity, std::size_t& length, const std::string& text) {
    if (text.size() >= capacity) return false;
    std::memcpy(target, text.data(), text.size());
    length = text.size();
    return true;
}

void prune(const std::filesystem::path& folder, std::size_t keep) {
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> reports;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const auto name = entry.path().filename().string();
        if (name == workingName) {
            std::filesystem::remove(entry.path(), error);
        } else if (name.starts_with(reportPrefix) && name.ends_with(".ips")) {
            reports.emplace_back(entry.last_write_time(error), entry.path());
        }
    }
    if (reports.size() <= keep) return;
    std::sort(reports.begin(), reports.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = keep; i < reports.size(); ++i) std::filesystem::remove(reports[i].second, error);
}

}  // namespace

std::filesystem::path reportsFolder() { return AppPaths::stateFolder() / "crashes"; }

bool install(const std::filesystem::path& folder, std::size_t keep) {
    if (FileIO::makeFolders(folder, 0700)) return false;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    prune(folder, keep);

    utsname system{};
    ::uname(&system);
    const std::string machine = system.machine;
    const std::string cpuType = machine == "x86_64" ? "X86-64" : machine == "aarch64" ? "ARM-64" : machine;
    const auto osRelease = EngineInfo::readOsRelease();
    const auto version = EngineInfo::systemVersion(osRelease);
    std::string train = fmt::format("{} {}.{}", EngineInfo::systemName(osRelease), version.major, version.minor);
    if (version.patch > 0) train += fmt::format(".{}", version.patch);

    nlohmann::json header = {{"app_name", EngineInfo::productName},   {"name", EngineInfo::productName},
                             {"app_version", EngineInfo::version},   {"build_version", EngineInfo::version},
                             {"bundleID", EngineInfo::bundleIdentifier},
                             {"os_version", EngineInfo::currentSystemVersion()}, {"bug_type", "309"}};
    nlohmann::json os = {{"train", train}};
    if (const auto build = EngineInfo::systemBuild()) os["build"] = *build;
    nlohmann::json fixed = {{"cpuType", cpuType}, {"osVersion", os}};
    std::error_code error;
    if (const auto exe = std::filesystem::read_symlink("/proc/self/exe", error); !error) fixed["procPath"] = exe.string();
    if (const auto model = trimmedFile("/sys/class/dmi/id/product_name"); !model.empty()) fixed["modelCode"] = model;
    const auto headerText = writeJson(header, kCompactSorted).value_or("{}") + "\n";
    auto fixedText = writeJson(fixed, kCompactSorted).value_or("{}");
    // The members without their braces, followed by a comma, go into the body as they are.
    fixedText = fixedText.substr(1, fixedText.size() - 2) + ",";
    if (fixedText == ",") fixedText.clear();
    if (!copyInto(headerLine, sizeof headerLine, headerLength, headerText) ||
        !copyInto(fixedBody, sizeof fixedBody, fixedBodyLength, fixedText) ||
        !copyInto(archText, sizeof archText, archLength, machine)) {
        ::close(fd);
        return false;
    }
    if (folderFd >= 0) ::close(folderFd);
    folderFd = fd;

    // The first backtrace() loads the unwinder (and allocates); after this it does neither.
    void* warmUp[4];
    ::backtrace(warmUp, 4);
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack, nullptr);  // a stack overflow is then reported too
    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (const int s : fatalSignals) ::sigaction(s, &action, nullptr);
    return true;
}

}  // namespace marlox::zidodev::CrashHandler
