// The plug-ins' state in a Qtractor session. Qtractor keeps state bytes compressed with zlib
// behind their length as four big-endian bytes, in base64: for a CLAP plug-in the plug-in's own
// state, for an LV2 plug-in a lilv state snapshot (Turtle) with the port values and the state text.
//   session-state config clap < STATE       writes the config element of a CLAP plug-in with
//                                           this state, as the session holds it
//   session-state config lv2 URI < STATE    the same for the LV2 plug-in URI, with its ports at
//                                           the values in the state
//   session-state check FORMAT SESSION STATE...
//                                           checks that the session's plug-ins of that format
//                                           (clap, lv2), in order, hold these states, and that
//                                           the host's list of each one's parameters (and for
//                                           LV2 the snapshot's port values) show the values in it
// Exits with 0 when the check holds, 1 when it does not, 2 on a usage or file error.
#include "kit/lv2_turtle/Bundle.h"
#include "tools/render/RenderOptions.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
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
#include <stdexcept>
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

// Bytes as Qtractor keeps them: compressed with zlib behind their length, in base64.
std::string pack(std::string_view state) {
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

std::optional<std::string> unpack(std::string_view text) {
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
struct Element {
    std::string_view attributes; // as written in the start tag
    std::string_view content;
};

// Every `<tag ...>content</tag>` in the text, in order; none nests in another of its tag here.
std::vector<Element> elements(std::string_view text, std::string_view tag) {
    const std::string open = "<" + std::string(tag);
    const std::string close = "</" + std::string(tag) + ">";
    std::vector<Element> found;
    for (std::size_t from = text.find(open); from != std::string_view::npos; from = text.find(open, from)) {
        from += open.size();
        const std::size_t tagEnd = text.find('>', from);
        if (tagEnd == std::string_view::npos) {
            break;
        }
        if (text[from] != ' ' && text[from] != '>') {
            continue; // a longer tag name: <plugins> for <plugin>
        }
        const std::size_t end = text.find(close, tagEnd);
        if (end == std::string_view::npos) {
            break;
        }
        found.push_back({text.substr(from, tagEnd - from), text.substr(tagEnd + 1, end - tagEnd - 1)});
        from = end + close.size();
    }
    return found;
}

// Qtractor writes an element's attributes in no fixed order.
std::optional<std::string_view> attribute(std::string_view attributes, std::string_view name) {
    const std::string start = " " + std::string(name) + "=\"";
    const std::size_t at = attributes.find(start);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t first = at + start.size();
    const std::size_t end = attributes.find('"', first);
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    return attributes.substr(first, end - first);
}

// How Qtractor keeps a plug-in of a format in its session.
struct SessionForm {
    std::string_view name;      // as the command line names it
    std::string_view type;      // the plugin element's type
    std::string_view stateKey;  // the key of the config element that holds the state
    std::string_view stateType; // that element's type; empty: none
};

constexpr SessionForm clapForm{"clap", "CLAP", "state", ""};
// An LV2 plug-in's state is a lilv snapshot under Qtractor's own key, with Qtractor's subject.
constexpr SessionForm lv2Form{"lv2", "LV2", "urn:qtractor:state#key", "urn:qtractor:state#type"};
constexpr std::string_view lv2Subject = "<urn:qtractor:state>";

std::optional<SessionForm> formNamed(std::string_view name) {
    for (const SessionForm& form : {clapForm, lv2Form}) {
        if (form.name == name) {
            return form;
        }
    }
    return std::nullopt;
}

std::string configElement(const SessionForm& form, std::string_view bytes) {
    std::string element = "<config key=\"" + std::string(form.stateKey) + "\"";
    if (!form.stateType.empty()) {
        element += " type=\"" + std::string(form.stateType) + "\"";
    }
    return element + ">" + pack(bytes) + "</config>";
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

// --- The lilv snapshot, in the form Qtractor writes it (lilv's prefixes, undeclared).

// Shortest text that reads back as the same double, always with a fraction, so that Turtle
// reads a decimal as lilv writes one.
std::string decimal(double value) {
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    std::string text(buffer.data(), result.ptr);
    if (text.find_first_of(".e") == std::string::npos) {
        text += ".0";
    }
    return text;
}

std::string longString(std::string_view text) {
    std::string out = "\"\"\"";
    for (const char character : text) {
        if (character == '"' || character == '\\') {
            out += '\\';
        }
        out += character;
    }
    return out + "\"\"\"";
}

// The text of the long string at the start of `turtle`, unescaped; none when it is not one.
std::optional<std::string> readLongString(std::string_view turtle) {
    constexpr std::string_view quotes = "\"\"\"";
    if (!turtle.starts_with(quotes)) {
        return std::nullopt;
    }
    std::string text;
    for (std::size_t at = quotes.size(); at < turtle.size(); ++at) {
        if (turtle.substr(at).starts_with(quotes)) {
            return text;
        }
        if (turtle[at] != '\\') {
            text += turtle[at];
            continue;
        }
        if (++at == turtle.size()) {
            break;
        }
        switch (turtle[at]) {
        case 'n':
            text += '\n';
            break;
        case 't':
            text += '\t';
            break;
        case 'r':
            text += '\r';
            break;
        case '"':
        case '\\':
            text += turtle[at];
            break;
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::string symbolOf(std::string_view key) {
    return "lv2:symbol \"" + std::string(key) + "\" ;";
}

// A snapshot of the plug-in with its ports at the state's values, as a host's would be.
std::string snapshot(std::string_view pluginUri, const std::string& state) {
    std::string turtle = std::string(lv2Subject) + "\n\ta pset:Preset ;\n\tlv2:appliesTo <" + std::string(pluginUri) +
                         "> ;\n\tlv2:port ";
    std::string separator;
    for (const render::ParamKey& key : render::paramKeys) {
        const std::optional<double> value = stateValue(state, key.key);
        if (!value) {
            throw std::runtime_error("the state holds no " + std::string(key.key));
        }
        turtle += separator + "[\n\t\t" + symbolOf(key.key) + "\n\t\tpset:value " + decimal(*value) + "\n\t]";
        separator = " , ";
    }
    return turtle + " ;\n\tstate:state [\n\t\t<" + kit::lv2::stateTextKey + "> " + longString(state) + "\n\t] .\n";
}

std::optional<std::string> snapshotStateText(std::string_view turtle) {
    const std::string key = "<" + std::string(kit::lv2::stateTextKey) + ">";
    const std::size_t at = turtle.find(key);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t text = turtle.find_first_not_of(" \t\n", at + key.size());
    return text == std::string_view::npos ? std::nullopt : readLongString(turtle.substr(text));
}

std::optional<double> snapshotPortValue(std::string_view turtle, std::string_view key) {
    constexpr std::string_view valueTag = "pset:value";
    const std::size_t symbol = turtle.find(symbolOf(key));
    if (symbol == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view port = turtle.substr(symbol, turtle.find(']', symbol) - symbol);
    const std::size_t value = port.find(valueTag);
    if (value == std::string_view::npos) {
        return std::nullopt;
    }
    return std::strtod(std::string(port.substr(value + valueTag.size())).c_str(), nullptr);
}

// --- The check.

// A parameter's value where the session shows it; none when it shows none.
struct ShownValue {
    std::string_view key;
    std::string where;
    std::optional<double> value;
};

struct PluginState {
    std::optional<std::string> state; // the plug-in's state text, when the session holds one
    std::vector<ShownValue> values;
};

bool sameNumber(double a, double b) {
    constexpr double relativeTolerance = 1e-6; // the host prints single-precision values
    return std::abs(a - b) <= relativeTolerance * std::max(1.0, std::abs(b));
}

// Each parameter of the table as the host lists it, and for LV2 as the snapshot's ports hold it.
PluginState stateOf(const SessionForm& form, const Element& plugin) {
    PluginState found;
    std::optional<std::string> bytes;
    for (const Element& config : elements(plugin.content, "config")) {
        if (attribute(config.attributes, "key") == form.stateKey) {
            bytes = unpack(config.content);
        }
    }
    const bool isLv2 = form.type == lv2Form.type;
    found.state = isLv2 && bytes ? snapshotStateText(*bytes) : bytes;
    const std::vector<Element> params = elements(plugin.content, "param");
    for (const render::ParamKey& key : render::paramKeys) {
        const auto listed = std::find_if(params.begin(), params.end(), [&](const Element& param) {
            return attribute(param.attributes, "name") == key.name;
        });
        std::optional<double> value;
        if (listed != params.end() && !listed->content.empty()) {
            value = std::strtod(std::string(listed->content).c_str(), nullptr);
        }
        found.values.push_back({key.key, "the host lists " + std::string(key.name) + " as", value});
        if (isLv2) {
            found.values.push_back({key.key, "the snapshot holds port " + std::string(key.key) + " at",
                                    bytes ? snapshotPortValue(*bytes, key.key) : std::nullopt});
        }
    }
    return found;
}

bool valuesMatch(const PluginState& plugin, const std::string& expected, std::size_t index) {
    bool holds = true;
    for (const ShownValue& shown : plugin.values) {
        const std::optional<double> wanted = stateValue(expected, shown.key);
        if (!shown.value || !wanted || !sameNumber(*shown.value, *wanted)) {
            std::printf("plug-in %zu: %s %g, the state holds %g\n", index + 1, shown.where.c_str(),
                        shown.value.value_or(NAN), wanted.value_or(NAN));
            holds = false;
        }
    }
    return holds;
}

std::string readAll(std::istream& in) {
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return readAll(file);
}

int check(const SessionForm& form, const std::filesystem::path& sessionPath,
          const std::vector<std::filesystem::path>& statePaths) {
    const std::string session = readFile(sessionPath);
    std::vector<PluginState> plugins;
    for (const Element& plugin : elements(session, "plugin")) {
        if (attribute(plugin.attributes, "type") == form.type) {
            plugins.push_back(stateOf(form, plugin));
        }
    }
    if (plugins.size() != statePaths.size()) {
        std::printf("%zu %.*s plug-ins in the session, %zu states expected\n", plugins.size(),
                    static_cast<int>(form.type.size()), form.type.data(), statePaths.size());
        return 1;
    }
    bool holds = true;
    for (std::size_t index = 0; index < plugins.size(); ++index) {
        const std::string expected = readFile(statePaths[index]);
        if (plugins[index].state != expected) {
            std::printf("plug-in %zu holds the state\n%s\ninstead of\n%s\n", index + 1,
                        plugins[index].state ? plugins[index].state->c_str() : "(none)", expected.c_str());
            holds = false;
        }
        holds = valuesMatch(plugins[index], expected, index) && holds;
    }
    return holds ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 2 && args[0] == "config" && args[1] == clapForm.name) {
            std::cout << configElement(clapForm, readAll(std::cin)) << '\n';
            return 0;
        }
        if (args.size() == 3 && args[0] == "config" && args[1] == lv2Form.name) {
            std::cout << configElement(lv2Form, snapshot(args[2], readAll(std::cin))) << '\n';
            return 0;
        }
        if (args.size() >= 3 && args[0] == "check") {
            if (const std::optional<SessionForm> form = formNamed(args[1])) {
                return check(*form, args[2], {args.begin() + 3, args.end()});
            }
        }
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "session-state: %s\n", error.what());
        return 2;
    }
    std::fprintf(stderr, "usage: session-state config clap < STATE | config lv2 URI < STATE |\n"
                         "       check clap|lv2 SESSION.qts STATE...\n");
    return 2;
}
