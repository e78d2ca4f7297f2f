// The plug-ins' state in a Qtractor session, which holds a CLAP plug-in's state bytes
// compressed with zlib behind their length as four big-endian bytes, in base64:
//   session-state encode                  reads state bytes, writes them as the session holds them
//   session-state check SESSION STATE...  checks that the session's CLAP plug-ins, in order, hold
//                                         these states, and that the host's list of each one's
//                                         parameters shows the values in it
// Exits with 0 when the check holds, 1 when it does not, 2 on a usage or file error.
#include "tools/render/RenderOptions.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view base64Digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t lengthBytes = 4;

std::string base64(std::string_view bytes) {
    std::string text;
    for (std::size_t first = 0; first < bytes.size(); first += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - first);
        std::uint32_t group = 0;
        for (std::size_t index = 0; index < 3; ++index) {
            const auto byte = index < count ? static_cast<unsigned char>(bytes[first + index]) : 0u;
            group = group << 8 | byte;
        }
        for (std::size_t digit = 0; digit < 4; ++digit) {
            text += digit <= count ? base64Digits[group >> (18 - 6 * digit) & 0x3f] : '=';
        }
    }
    return text;
}

std::optional<std::string> fromBase64(std::string_view text) {
    std::string bytes;
    std::uint32_t bits = 0;
    int bitCount = 0;
    for (const char character : text) {
        if (character == '=' || std::isspace(static_cast<unsigned char>(character))) {
            continue;
        }
        const std::size_t value = base64Digits.find(character);
        if (value == std::string_view::npos) {
            return std::nullopt;
        }
        bits = bits << 6 | static_cast<std::uint32_t>(value);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            bytes += static_cast<char>(bits >> bitCount & 0xff);
        }
    }
    return bytes;
}

std::string encode(std::string_view state) {
    uLongf packedSize = compressBound(static_cast<uLong>(state.size()));
    std::string packed(lengthBytes + packedSize, '\0');
    const auto size = static_cast<std::uint32_t>(state.size());
    for (std::size_t index = 0; index < lengthBytes; ++index) {
        packed[index] = static_cast<char>(size >> (8 * (lengthBytes - 1 - index)) & 0xff);
    }
    compress(reinterpret_cast<Bytef*>(packed.data() + lengthBytes), &packedSize,
             reinterpret_cast<const Bytef*>(state.data()), static_cast<uLong>(state.size()));
    packed.resize(lengthBytes + packedSize);
    return base64(packed);
}

std::optional<std::string> decode(std::string_view text) {
    const std::optional<std::string> packed = fromBase64(text);
    if (!packed || packed->size() < lengthBytes) {
        return std::nullopt;
    }
    uLongf size = 0;
    for (std::size_t index = 0; index < lengthBytes; ++index) {
        size = size << 8 | static_cast<unsigned char>((*packed)[index]);
    }
    std::string state(size, '\0');
    const int result = uncompress(reinterpret_cast<Bytef*>(state.data()), &size,
                                  reinterpret_cast<const Bytef*>(packed->data() + lengthBytes),
                                  static_cast<uLong>(packed->size() - lengthBytes));
    if (result != Z_OK || size != state.size()) {
        return std::nullopt;
    }
    return state;
}

// The session is Qtractor's own XML, which this reads by its tags.
struct PluginElement {
    std::string_view stateText;                                        // as the session holds it
    std::vector<std::pair<std::string_view, std::string_view>> params; // name and value
};

// The text between the next `open` and the `close` after it, from `from` on; moves `from` past it.
std::optional<std::string_view> nextBetween(std::string_view text, std::string_view open, std::string_view close,
                                            std::size_t& from) {
    const std::size_t start = text.find(open, from);
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t end = text.find(close, start + open.size());
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    from = end + close.size();
    return text.substr(start + open.size(), end - start - open.size());
}

// Qtractor writes an element's attributes in no fixed order.
std::vector<std::pair<std::string_view, std::string_view>> paramsOf(std::string_view plugin) {
    std::vector<std::pair<std::string_view, std::string_view>> params;
    std::size_t from = 0;
    while (const std::optional<std::string_view> param = nextBetween(plugin, "<param ", "</param>", from)) {
        const std::size_t tagEnd = param->find('>');
        std::size_t attribute = 0;
        const std::optional<std::string_view> name = nextBetween(param->substr(0, tagEnd), "name=\"", "\"", attribute);
        if (tagEnd != std::string_view::npos && name) {
            params.emplace_back(*name, param->substr(tagEnd + 1));
        }
    }
    return params;
}

std::vector<PluginElement> clapPlugins(std::string_view session) {
    std::vector<PluginElement> plugins;
    std::size_t from = 0;
    while (const std::optional<std::string_view> plugin =
               nextBetween(session, "<plugin type=\"CLAP\"", "</plugin>", from)) {
        std::size_t at = 0;
        plugins.push_back(
            {nextBetween(*plugin, "<config key=\"state\">", "</config>", at).value_or(""), paramsOf(*plugin)});
    }
    return plugins;
}

std::optional<double> stateValue(const std::string& state, std::string_view key) {
    std::istringstream lines(state);
    for (std::string line; std::getline(lines, line);) {
        if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == '=') {
            return std::strtod(line.c_str() + key.size() + 1, nullptr);
        }
    }
    return std::nullopt;
}

bool sameNumber(double a, double b) {
    constexpr double relativeTolerance = 1e-6; // the host prints single-precision values
    return std::abs(a - b) <= relativeTolerance * std::max(1.0, std::abs(b));
}

// Every parameter of the table in the host's list, with the value that the state holds.
bool paramsMatch(const PluginElement& plugin, const std::string& expected, std::size_t index) {
    bool holds = true;
    for (const render::ParamKey& key : render::paramKeys) {
        const auto listed = std::find_if(plugin.params.begin(), plugin.params.end(),
                                         [&](const auto& param) { return param.first == key.name; });
        const std::string listedValue = listed == plugin.params.end() ? "" : std::string(listed->second);
        const std::optional<double> value = stateValue(expected, key.key);
        if (listedValue.empty() || !value || !sameNumber(std::strtod(listedValue.c_str(), nullptr), *value)) {
            std::printf("plug-in %zu: the host lists %.*s as \"%s\", the state holds %g\n", index + 1,
                        static_cast<int>(key.name.size()), key.name.data(), listedValue.c_str(), value.value_or(NAN));
            holds = false;
        }
    }
    return holds;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

int check(const std::filesystem::path& sessionPath, const std::vector<std::filesystem::path>& statePaths) {
    const std::string session = readFile(sessionPath);
    const std::vector<PluginElement> plugins = clapPlugins(session);
    if (plugins.size() != statePaths.size()) {
        std::printf("%zu CLAP plug-ins in the session, %zu states expected\n", plugins.size(), statePaths.size());
        return 1;
    }
    bool holds = true;
    for (std::size_t index = 0; index < plugins.size(); ++index) {
        const std::string expected = readFile(statePaths[index]);
        const std::optional<std::string> state = decode(plugins[index].stateText);
        if (state != expected) {
            std::printf("plug-in %zu holds the state\n%s\ninstead of\n%s\n", index + 1,
                        state ? state->c_str() : "(none)", expected.c_str());
            holds = false;
        }
        holds = paramsMatch(plugins[index], expected, index) && holds;
    }
    return holds ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 1 && args[0] == "encode") {
            const std::string state{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
            std::cout << encode(state) << '\n';
            return 0;
        }
        if (args.size() >= 2 && args[0] == "check") {
            return check(args[1], {args.begin() + 2, args.end()});
        }
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "session-state: %s\n", error.what());
        return 2;
    }
    std::fprintf(stderr, "usage: session-state encode < STATE | check SESSION.qts STATE...\n");
    return 2;
}
