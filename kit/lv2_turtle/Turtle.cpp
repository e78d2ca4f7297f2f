/*
 * Writes the two Turtle texts of an LV2 bundle by joining strings, with no RDF library behind it.
 * The manifest names the plug-in, its editor, the shared binary and the file to read next; the
 * description adds port groups, project data, ports and the editor's features. Small helpers each
 * return one value, one port or one group, and the two public functions put them together.
 * Punctuation is split between them: a port block ends without a separator, ports adds the commas
 * and the final full stop, so the order of the pieces matters.
 */
#include "kit/lv2_turtle/Turtle.h"

#include "kit/lv2_turtle/Ports.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string_view>

namespace kit::lv2 {

namespace {

// Each prefix used in the description must be declared here, or a parser rejects the whole file.
// The manifest declares its own three.
constexpr std::string_view prefixes = R"(@prefix atom: <http://lv2plug.in/ns/ext/atom#> .
@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .
@prefix doap: <http://usefulinc.com/ns/doap#> .
@prefix foaf: <http://xmlns.com/foaf/0.1/> .
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix opts: <http://lv2plug.in/ns/ext/options#> .
@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .
@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .
@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .
@prefix time: <http://lv2plug.in/ns/ext/time#> .
@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .
@prefix units: <http://lv2plug.in/ns/extensions/units#> .
@prefix urid: <http://lv2plug.in/ns/ext/urid#> .

)";

// Written as a full IRI because the prefix list has no entry for it. Through this feature the host
// hands the editor the plug-in's instance handle.
constexpr std::string_view instanceAccess = "<http://lv2plug.in/ns/ext/instance-access>";

// A literal between double quotes, escaped as Turtle asks.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        // Bytes of multi-byte UTF-8 characters match no case above and pass through unchanged, so
        // names with accents stay whole.
        default:
            out += c;
        }
    }
    return out + '"';
}

// Nothing is escaped here: the URI must hold no space or angle bracket. A bare file name works as
// well and is read as relative to the Turtle file.
std::string iri(std::string_view uri) {
    return "<" + std::string(uri) + ">";
}

// Shortest text that reads back as the same double; a decimal point whatever
// the locale, and always a fraction, so that Turtle reads a decimal.
std::string decimal(double value) {
    // The shortest form of a double takes at most 24 characters, so 32 always suffice and the
    // error code needs no check.
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    std::string text(buffer.data(), result.ptr);
    // 20 comes out of to_chars as "20" and becomes "20.0"; 0.5 stays as it is, and so does a text
    // with an exponent.
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

// Cuts off any fraction, so it is meant for values that are already whole: 3.0 gives "3".
std::string integer(double value) {
    return std::to_string(static_cast<long long>(value));
}

// The names rely on the units prefix. With no answer the caller leaves the unit line out, which is
// how toggles and choices come to have none.
std::optional<std::string_view> unitOf(ParamUnit unit) {
    switch (unit) {
    case ParamUnit::Decibels:
        return "units:db";
    case ParamUnit::Percent:
        return "units:pc";
    case ParamUnit::Frequency:
        return "units:hz";
    case ParamUnit::Time:
        return "units:ms";
    default:
        return std::nullopt;
    }
}

struct Version {
    int minor = 0;
    int micro = 0;
};

// "major.minor.micro": LV2 keeps the major version in the URI.
Version versionOf(const char* text) {
    // Read only to get past it; the caller never sees it.
    int major = 0;
    Version version;
    // "1.4.2" gives minor 4 and micro 2. "2" matches one number, which is enough, and the others
    // keep their 0. A null text or one without a leading number gives 0 and 0.
    if (!text || std::sscanf(text, "%d.%d.%d", &major, &version.minor, &version.micro) < 1)
        return {};
    return version;
}

std::string groupUri(const Bundle& bundle, Group group) {
    // Indexed by the value of Group, so the names must keep the order of that enum. For Input the
    // result is the plug-in's URI with ":in" after it.
    constexpr std::array<std::string_view, 3> names{"in", "sidechain", "out"};
    return iri(std::string(bundle.pluginUri) + ":" + std::string(names[static_cast<std::size_t>(group)]));
}

// Hosts read a group's name as lv2:name (JUCE) or rdfs:label: it carries both.
std::string groupNames(std::string_view name) {
    // Put between quotes without escaping, which holds because groups passes only fixed words.
    // Text from a product would have to go through the function quoted, which this local name
    // hides.
    const std::string quoted = "\"" + std::string(name) + "\"";
    return "\tlv2:name " + quoted + " ;\n\trdfs:label " + quoted + " .\n\n";
}

// Each group is a subject of its own, closed by the full stop from groupNames. The sidechain and
// the output point back to the input group, so a host can tell which signal they belong to.
std::string groups(const Bundle& bundle) {
    const std::string in = groupUri(bundle, Group::Input);
    return in + "\n\ta pg:InputGroup, pg:StereoGroup ;\n\tlv2:symbol \"in\" ;\n" + groupNames("Input") +
           groupUri(bundle, Group::Sidechain) + "\n\ta pg:InputGroup, pg:StereoGroup ;\n\tpg:sideChainOf " + in +
           " ;\n\tlv2:symbol \"sidechain\" ;\n" + groupNames("Sidechain") + groupUri(bundle, Group::Output) +
           "\n\ta pg:OutputGroup, pg:StereoGroup ;\n\tpg:source " + in + " ;\n\tlv2:symbol \"out\" ;\n" +
           groupNames("Output");
}

std::string audioPort(const Bundle& bundle, const AudioPort& port) {
    const bool input = port.group != Group::Output;
    std::string text = "\t[\n\t\ta lv2:AudioPort, ";
    text += input ? "lv2:InputPort" : "lv2:OutputPort";
    text += " ;\n\t\tlv2:index " + std::to_string(port.index) + " ;\n\t\tlv2:symbol " + quoted(port.symbol) +
            " ;\n\t\tlv2:name " + quoted(port.name) + " ;\n";
    // Lets a host leave the sidechain unconnected; the main input and output carry no such mark
    // and must be connected.
    if (port.group == Group::Sidechain)
        text += "\t\tlv2:portProperty lv2:isSideChain, lv2:connectionOptional ;\n";
    // The designation comes last and so has no semicolon after it; a property added later belongs
    // above it.
    text += "\t\tpg:group " + groupUri(bundle, port.group) + " ;\n\t\tlv2:designation ";
    text += port.side == Side::Left ? "pg:left" : "pg:right";
    return text + "\n\t]";
}

// The plug-in writes its delay in frames to this port, and the designation tells hosts to use it
// for delay compensation.
std::string latencyPort() {
    return "\t[\n\t\ta lv2:ControlPort, lv2:OutputPort ;\n\t\tlv2:index " + std::to_string(Latency) +
           " ;\n\t\tlv2:symbol \"latency\" ;\n\t\tlv2:name \"Latency\" ;\n\t\tlv2:designation lv2:latency ;\n"
           "\t\tlv2:portProperty lv2:reportsLatency, lv2:integer, pprops:notOnGUI ;\n"
           "\t\tlv2:minimum 0 ;\n\t\tunits:unit units:frame\n\t]";
}

std::string paramPortTurtle(const ParamInfo& record, std::size_t index) {
    // Stepped parameters get whole numbers and the others decimals, the same for default, minimum
    // and maximum.
    const bool stepped = record.isStepped();
    const auto number = [stepped](double value) { return stepped ? integer(value) : decimal(value); };
    std::string text = "\t[\n\t\ta lv2:ControlPort, lv2:InputPort ;\n\t\tlv2:index " +
                       std::to_string(paramPort(index)) + " ;\n\t\tlv2:symbol " + quoted(record.key) +
                       " ;\n\t\tlv2:name " + quoted(record.name) + " ;\n\t\tlv2:default " +
                       number(record.defaultValue) + " ;\n\t\tlv2:minimum " + number(record.min) +
                       " ;\n\t\tlv2:maximum " + number(record.max) + " ;\n";
    // Collected first because the line exists only if there is a property. A hidden toggle gives
    // "lv2:toggled, pprops:notOnGUI".
    std::string properties;
    const auto addProperty = [&properties](std::string_view property) {
        properties += properties.empty() ? "" : ", ";
        properties += property;
    };
    if (record.unit == ParamUnit::Toggle)
        addProperty("lv2:toggled");
    if (record.unit == ParamUnit::Choice) {
        addProperty("lv2:integer");
        addProperty("lv2:enumeration");
    }
    if (record.logarithmic)
        addProperty("pprops:logarithmic");
    if (record.hidden)
        addProperty("pprops:notOnGUI");
    if (!properties.empty())
        text += "\t\tlv2:portProperty " + properties + " ;\n";
    if (const std::optional<std::string_view> unit = unitOf(record.unit))
        text += "\t\tunits:unit " + std::string(*unit) + " ;\n";
    // Scale point values count up from the minimum: three choices with a minimum of 0 get 0, 1 and
    // 2. The points share one predicate, parted by commas, so the semicolon comes only after the
    // loop.
    if (record.unit == ParamUnit::Choice) {
        for (std::size_t i = 0; i < record.choices.size(); ++i)
            text += std::string(i == 0 ? "\t\tlv2:scalePoint " : ", ") + "[\n\t\t\trdfs:label " +
                    quoted(record.choices[i]) + " ;\n\t\t\trdf:value " + integer(record.min + static_cast<double>(i)) +
                    "\n\t\t]";
        text += " ;\n";
    }
    // The help text closes the block without a semicolon, so it must stay the last property.
    return text + "\t\trdfs:comment " + quoted(record.help) + "\n\t]";
}

// Its index follows the last parameter, so a parameter added to the table moves this port up by
// one.
std::string timePortTurtle(std::size_t paramCount) {
    return "\t[\n\t\ta atom:AtomPort, lv2:InputPort ;\n\t\tlv2:index " + std::to_string(timePort(paramCount)) +
           " ;\n\t\tlv2:symbol \"time\" ;\n\t\tlv2:name \"Time\" ;\n\t\tatom:bufferType atom:Sequence ;\n"
           "\t\tatom:supports time:Position ;\n\t\tlv2:portProperty lv2:connectionOptional\n\t]";
}

// With two parameters the indices are 0 to 5 for audio, 6 for the latency, 7 and 8 for the
// parameters and 9 for the time. The full stop at the end closes the plug-in's whole subject, so
// nothing more can be said of it afterwards.
std::string ports(const Bundle& bundle) {
    std::string text;
    const auto add = [&text](const std::string& port) {
        text += text.empty() ? "\tlv2:port\n" : " ,\n";
        text += port;
    };
    for (const AudioPort& port : audioPorts)
        add(audioPort(bundle, port));
    add(latencyPort());
    for (std::size_t i = 0; i < bundle.params.size(); ++i)
        add(paramPortTurtle(bundle.params[i], i));
    add(timePortTurtle(bundle.params.size()));
    return text + " .\n";
}

} // namespace

// The plug-in and its editor name the same binary, and both send the host on to the same
// description file.
std::string manifestTurtle(const Bundle& bundle, std::string_view binary, std::string_view turtle) {
    const std::string binaryIri = iri(binary);
    const std::string turtleIri = iri(turtle);
    return "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n\n" +
           iri(bundle.pluginUri) + "\n\ta lv2:Plugin ;\n\tlv2:binary " + binaryIri + " ;\n\trdfs:seeAlso " + turtleIri +
           " .\n\n" + iri(bundle.uiUri) + "\n\ta ui:X11UI ;\n\tui:binary " + binaryIri + " ;\n\trdfs:seeAlso " +
           turtleIri + " .\n";
}

// The descriptor must be there, with name, vendor, url and description not null, since they are
// turned into string views; only the version may be null.
std::string pluginTurtle(const Bundle& bundle) {
    const clap_plugin_descriptor& descriptor = *bundle.descriptor;
    const Version version = versionOf(descriptor.version);
    std::string text(prefixes);
    text += groups(bundle);
    text += iri(bundle.pluginUri) + "\n\ta doap:Project, lv2:Plugin, lv2:" + std::string(bundle.pluginClass) +
            " ;\n\tdoap:name " + quoted(descriptor.name) + " ;\n\tdoap:maintainer [\n\t\tfoaf:name " +
            quoted(descriptor.vendor) + " ;\n\t\tfoaf:homepage " + iri(descriptor.url) + "\n\t] ;\n\trdfs:comment " +
            quoted(descriptor.description) + " ;\n\tlv2:minorVersion " + std::to_string(version.minor) +
            " ;\n\tlv2:microVersion " + std::to_string(version.micro) +
            " ;\n\tlv2:requiredFeature urid:map ;\n\tlv2:optionalFeature lv2:hardRTCapable, opts:options ;\n"
            "\topts:supportedOption bufsz:maxBlockLength ;\n"
            "\tlv2:extensionData state:interface ;\n\tpg:mainInput " +
            groupUri(bundle, Group::Input) + " ;\n\tpg:mainOutput " + groupUri(bundle, Group::Output) + " ;\n\tui:ui " +
            iri(bundle.uiUri) + " ;\n";
    // Must come after the plug-in's other properties, because it ends the subject.
    text += ports(bundle);
    // A host without one of the required features cannot open this editor; the optional ones it
    // may lack.
    text += "\n" + iri(bundle.uiUri) + "\n\ta ui:X11UI ;\n\tlv2:requiredFeature ui:idleInterface, ui:parent, " +
            std::string(instanceAccess) +
            " ;\n\tlv2:optionalFeature ui:resize, ui:touch, ui:noUserResize, opts:options, urid:map ;\n"
            "\topts:supportedOption ui:updateRate ;\n\tlv2:extensionData ui:idleInterface .\n";
    return text;
}

} // namespace kit::lv2
