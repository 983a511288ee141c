#include "platform/crash/YvCallstackImpl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <unistd.h>

#define UNW_LOCAL_ONLY
#include <libunwind.h>

namespace yv {

namespace {

const Dwfl_Callbacks s_callstackCallbacks = {
    dwfl_linux_proc_find_elf,
    dwfl_standard_find_debuginfo,
    nullptr,
    nullptr,
};

void CopyCallstackText(char* target, size_t size, const char* value) {
    std::snprintf(target, size, "%s", value != nullptr ? value : "");
}

const char* CallstackFileName(const char* path) {
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') {
            name = p + 1;
        }
    }
    return name;
}

int CollectCallstackModule(Dwfl_Module* module, void**, const char* name, Dwarf_Addr, void* arg) {
    auto* modules = static_cast<Vector<CallstackModule>*>(arg);
    const char* mainFile = nullptr;
    dwfl_module_info(module, nullptr, nullptr, nullptr, nullptr, nullptr, &mainFile, nullptr);
    const char* path = mainFile != nullptr ? mainFile : (name != nullptr ? name : "");
    CallstackModule record;
    CopyCallstackText(record.baseName, sizeof(record.baseName), CallstackFileName(path));
    CopyCallstackText(record.filePath, sizeof(record.filePath), path);
    modules->push_back(record);
    return DWARF_CB_OK;
}

// The source line of an address. Compilers that write no address-range index (clang) leave the module's
// own lookup empty; the compile units are then searched one by one.
bool FindCallstackLine(Dwfl_Module* module, Dwarf_Addr address, const char*& file, int& lineNumber) {
    if (Dwfl_Line* line = dwfl_module_getsrc(module, address)) {
        file = dwfl_lineinfo(line, nullptr, &lineNumber, nullptr, nullptr, nullptr);
        return file != nullptr;
    }
    Dwarf_Addr bias = 0;
    Dwarf* dwarf = dwfl_module_getdwarf(module, &bias);
    if (dwarf == nullptr) {
        return false;
    }
    Dwarf_Off offset = 0;
    Dwarf_Off next = 0;
    size_t headerSize = 0;
    while (dwarf_nextcu(dwarf, offset, &next, &headerSize, nullptr, nullptr, nullptr) == 0) {
        Dwarf_Die unit;
        if (dwarf_offdie(dwarf, offset + headerSize, &unit) != nullptr &&
            dwarf_haspc(&unit, address - bias) == 1) {
            if (Dwarf_Line* line = dwarf_getsrc_die(&unit, address - bias)) {
                file = dwarf_linesrc(line, nullptr, nullptr);
                return file != nullptr && dwarf_lineno(line, &lineNumber) == 0;
            }
            return false;
        }
        offset = next;
    }
    return false;
}

} // namespace

YvCallstackImpl::~YvCallstackImpl() {
    if (m_dwfl != nullptr) {
        dwfl_end(m_dwfl);
    }
    delete m_modules;
}

void YvCallstackImpl::Initialize() {
    if (m_initialized) {
        return;
    }
    m_modules = new Vector<CallstackModule>();
    m_dwfl = dwfl_begin(&s_callstackCallbacks);
    if (m_dwfl != nullptr) {
        dwfl_report_begin(m_dwfl);
        dwfl_linux_proc_report(m_dwfl, getpid());
        dwfl_report_end(m_dwfl, nullptr, nullptr);
        dwfl_getmodules(m_dwfl, &CollectCallstackModule, m_modules, 0);
    }
    m_initialized = true;
}

void YvCallstackImpl::Symbolise(uint64_t address, bool exact, CallstackFrame& frame) {
    // A return address points after its call: look the call itself up.
    const Dwarf_Addr lookup = exact ? address : address - 1;
    Dwfl_Module* module = m_dwfl != nullptr ? dwfl_addrmodule(m_dwfl, lookup) : nullptr;
    const char* symbol = nullptr;
    GElf_Off offset = 0;
    if (module != nullptr) {
        GElf_Sym sym;
        symbol = dwfl_module_addrinfo(module, lookup, &offset, &sym, nullptr, nullptr, nullptr);
    }
    if (symbol != nullptr) {
        while (*symbol != '\0' && static_cast<unsigned char>(*symbol) < 0x20) {
            ++symbol; // no leading control characters
        }
        int status = -1;
        char* demangled = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
        CopyCallstackText(frame.symbol, sizeof(frame.symbol),
                          status == 0 && demangled != nullptr ? demangled : symbol);
        std::free(demangled);
        frame.address = address;
        frame.displacement = offset + (exact ? 0 : 1);
        const char* file = nullptr;
        int lineNumber = 0;
        if (FindCallstackLine(module, lookup, file, lineNumber)) {
            CopyCallstackText(frame.sourceFile, sizeof(frame.sourceFile), file);
            frame.line = lineNumber;
        }
    } else {
        std::snprintf(frame.symbol, sizeof(frame.symbol), "%016llX",
                      static_cast<unsigned long long>(address));
    }
    if (module != nullptr) {
        Dwarf_Addr base = 0;
        const char* mainFile = nullptr;
        const char* name =
            dwfl_module_info(module, nullptr, &base, nullptr, nullptr, nullptr, &mainFile, nullptr);
        const char* image = mainFile != nullptr ? mainFile : (name != nullptr ? name : "");
        std::snprintf(frame.module, sizeof(frame.module), "%s(%016llX)", image,
                      static_cast<unsigned long long>(base));
    }
}

void YvCallstackImpl::Capture(Vector<CallstackFrame>& frames, const void* context, uint32_t maximum,
                              uint32_t skip) {
    frames.clear();
    if (!m_initialized || maximum == 0) {
        return;
    }
    unw_context_t ownContext;
    unw_cursor_t cursor;
    int started;
    if (context != nullptr) {
        // A signal handler's ucontext_t is the layout libunwind takes on x86-64.
        started = unw_init_local2(&cursor, static_cast<unw_context_t*>(const_cast<void*>(context)),
                                  UNW_INIT_SIGNAL_FRAME);
    } else {
        unw_getcontext(&ownContext);
        started = unw_init_local(&cursor, &ownContext);
    }
    if (started != 0) {
        return;
    }
    Vector<uint64_t> addresses;
    addresses.reserve(maximum);
    while (addresses.size() < maximum) {
        unw_word_t ip = 0;
        if (unw_get_reg(&cursor, UNW_REG_IP, &ip) != 0 || ip == 0) {
            break;
        }
        addresses.push_back(ip);
        if (unw_step(&cursor) <= 0) {
            break;
        }
    }
    uint32_t index = 0;
    for (size_t position = skip; position < addresses.size(); ++position) {
        if (addresses[position] == 0) {
            continue;
        }
        CallstackFrame& frame = frames.emplace_back();
        frame.index = index++;
        // The first frame of a signal context is the faulting instruction itself.
        Symbolise(addresses[position], position == 0 && context != nullptr, frame);
    }
}

void YvCallstackImpl::CaptureText(String& text, const void* context, uint32_t maximum, uint32_t skip) {
    Vector<CallstackFrame> frames;
    Capture(frames, context, maximum, skip);
    FramesToText(text, frames);
}

void YvCallstackImpl::FramesToText(String& text, const Vector<CallstackFrame>& frames) {
    text.clear();
    for (const CallstackFrame& frame : frames) {
        const char* module = CallstackFileName(frame.module);
        char line[1021];
        const unsigned long long address = frame.address;
        if (frame.sourceFile[0] != '\0') {
            std::snprintf(line, sizeof(line), "%s!%016llX!%s (%s:%i)", module, address, frame.symbol,
                          CallstackFileName(frame.sourceFile), frame.line);
        } else {
            std::snprintf(line, sizeof(line), "%s|!%016llX!%s", module, address, frame.symbol);
        }
        text += "--- ";
        text += line;
        text += "\r\n";
    }
}

} // namespace yv
