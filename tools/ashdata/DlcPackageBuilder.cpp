#include "tools/ashdata/DlcPackageBuilder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace ashdata {

namespace {

bool DlcBuilderIsSingleToken(const std::string& text) {
    return !text.empty() && text.find_first_of(" \t\r\n\v\f") == std::string::npos;
}

} // namespace

std::string DlcPackageBuilder::DescriptorText() const {
    const Descriptor& d = m_descriptor;
    std::string text = d.name;
    const std::pair<const char*, long> numbers[] = {
        {"number1", long(d.number1)},
        {"packageid", d.packageId},
        {"dlcindex", d.dlcIndex},
        {"order", d.order},
        {"kind", d.kind},
        {"archive", d.hasArchive ? 1 : 0},
        {"number7", d.number7},
        {"mountlevel", d.mountLevel},
        {"unmountlevel", d.unmountLevel},
    };
    for (const auto& [label, value] : numbers) {
        text += " ";
        text += label;
        text += " ";
        text += std::to_string(value);
    }
    text += "\r\n";
    const std::pair<const char*, const std::vector<std::string>*> lists[] = {
        {"feature", &d.features}, {"license", &d.licenses}, {"custom", &d.customLines}};
    for (const auto& [key, values] : lists) {
        for (const std::string& value : *values) {
            text += key;
            text += " ";
            text += value;
            text += "\r\n";
        }
    }
    for (const std::string& line : d.extraLines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

bool DlcPackageBuilder::Write(const std::string& basePath, std::string* error) {
    const Descriptor& d = m_descriptor;
    if (!DlcBuilderIsSingleToken(d.name)) {
        *error = "the package name must be one token";
        return false;
    }
    for (const std::vector<std::string>* values : {&d.features, &d.licenses, &d.customLines}) {
        for (const std::string& value : *values) {
            if (!DlcBuilderIsSingleToken(value)) {
                *error = "feature, license and custom values must be one token each: \"" + value + "\"";
                return false;
            }
        }
    }
    if (d.hasArchive && (basePath.size() < 4 || basePath.compare(basePath.size() - 4, 4, ".000") != 0)) {
        *error = "a package with an archive needs a base name ending in .000: " + basePath;
        return false;
    }
    const std::string descriptorPath = basePath + ".nfo";
    std::ofstream descriptor(descriptorPath, std::ios::binary | std::ios::trunc);
    const std::string text = DescriptorText();
    descriptor.write(text.data(), std::streamsize(text.size()));
    descriptor.close();
    if (!descriptor) {
        *error = "cannot write " + descriptorPath;
        return false;
    }
    if (!d.hasArchive) {
        return true;
    }
    m_archive.SetNumbers(uint32_t(uint16_t(d.dlcIndex)) & 0xFFu, 0);
    return m_archive.Write(basePath, error);
}

namespace {

constexpr const char* DlcCommandUsage =
    "usage: ashdata dlc [--name NAME] [--id N] [--index N] [--order N] [--kind N] [--number1 N] [--number7 "
    "N]\n"
    "                   [--mount-level N] [--unmount-level N] [--feature NAME]... [--license NAME]...\n"
    "                   [--custom TEXT]... [--root NAME] [--mask HEX] <source folder | -> <output "
    "folder>/<base name>\n";

// A number of the option's range; false when the text is not one.
bool DlcCommandNumber(const char* text, long minimum, long maximum, long* out) {
    char* end = nullptr;
    errno = 0;
    long value = strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || errno != 0 || value < minimum || value > maximum) {
        return false;
    }
    *out = value;
    return true;
}

} // namespace

int RunDlcCommand(int argc, const char* const* argv, FILE* err) {
    DlcPackageBuilder builder;
    DlcPackageBuilder::Descriptor& d = builder.GetDescriptor();
    uint64_t mask = ~0ull;
    bool named = false;
    int i = 0;
    for (; i + 1 < argc && strncmp(argv[i], "--", 2) == 0; i += 2) {
        const char* option = argv[i];
        const char* value = argv[i + 1];
        long number = 0;
        struct NumberOption {
            const char* name;
            long minimum;
            long maximum;
        };
        static constexpr NumberOption numberOptions[] = {
            {"--id", 0, 65535},
            {"--index", -32768, 32767},
            {"--order", 0, 65535},
            {"--kind", -32768, 32767},
            {"--number1", 0, 4294967295L},
            {"--number7", 0, 65535},
            {"--mount-level", -32768, 32767},
            {"--unmount-level", -32768, 32767},
        };
        const NumberOption* numeric = nullptr;
        for (const NumberOption& candidate : numberOptions) {
            if (strcmp(option, candidate.name) == 0) {
                numeric = &candidate;
            }
        }
        if (numeric != nullptr) {
            if (!DlcCommandNumber(value, numeric->minimum, numeric->maximum, &number)) {
                fprintf(err, "ashdata: %s wants a number from %ld to %ld\n", option, numeric->minimum,
                        numeric->maximum);
                return 2;
            }
            if (strcmp(option, "--id") == 0) {
                d.packageId = uint16_t(number);
            } else if (strcmp(option, "--index") == 0) {
                d.dlcIndex = int16_t(number);
            } else if (strcmp(option, "--order") == 0) {
                d.order = uint16_t(number);
            } else if (strcmp(option, "--kind") == 0) {
                d.kind = int16_t(number);
            } else if (strcmp(option, "--number1") == 0) {
                d.number1 = uint32_t(number);
            } else if (strcmp(option, "--number7") == 0) {
                d.number7 = uint16_t(number);
            } else if (strcmp(option, "--mount-level") == 0) {
                d.mountLevel = int16_t(number);
            } else {
                d.unmountLevel = int16_t(number);
            }
        } else if (strcmp(option, "--name") == 0) {
            d.name = value;
            named = true;
        } else if (strcmp(option, "--feature") == 0) {
            d.features.push_back(value);
        } else if (strcmp(option, "--license") == 0) {
            d.licenses.push_back(value);
        } else if (strcmp(option, "--custom") == 0) {
            d.customLines.push_back(value);
        } else if (strcmp(option, "--root") == 0) {
            builder.GetArchive().SetRootName(value);
        } else if (strcmp(option, "--mask") == 0) {
            char* end = nullptr;
            errno = 0;
            mask = strtoull(value, &end, 16);
            if (*value == '\0' || *end != '\0' || errno != 0) {
                fprintf(err, "ashdata: --mask wants a hexadecimal number\n");
                return 2;
            }
        } else {
            fprintf(err, "ashdata: unknown option %s\n%s", option, DlcCommandUsage);
            return 2;
        }
    }
    if (argc - i != 2) {
        fputs(DlcCommandUsage, err);
        return 2;
    }
    const std::string source = argv[i];
    const std::string basePath = argv[i + 1];
    if (!named) {
        // The package is named after its base name.
        size_t slash = basePath.find_last_of('/');
        d.name = slash == std::string::npos ? basePath : basePath.substr(slash + 1);
    }
    d.hasArchive = source != "-";
    std::string error;
    if (d.hasArchive && !builder.GetArchive().AddFolder(source, mask, &error)) {
        fprintf(err, "ashdata: %s\n", error.c_str());
        return 1;
    }
    if (!builder.Write(basePath, &error)) {
        fprintf(err, "ashdata: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

} // namespace ashdata
