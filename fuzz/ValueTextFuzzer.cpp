// Any bytes as a value text typed into the editor or handed over by the
// host, and any double as a value, for every parameter: nothing crashes,
// texts fit the host's 32-byte buffers, and for every value that reads, its
// text reads back to a value that shows the same text. The host's reading
// of the parameter list comes along.
#include "fuzz/PluginSession.h"
#include "products/pumo/tables/PumoParams.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t maxTextLength = 31;

// Units and forms the product's table does not use; their texts are checked
// for robustness only.
constexpr std::array<std::string_view, 3> labels{"Low Cut", "band", "  HIGH  "};
const std::array<kit::ParamInfo, 6> otherUnits{{
    {100, "plain", "Plain", kit::ParamUnit::Plain, -1e6, 1e6, 0, {}, false, false, "", false},
    {101, "freq", "Freq", kit::ParamUnit::Frequency, 20, 20000, 1000, {}, true, false, "", false},
    {102, "pan", "Pan", kit::ParamUnit::Pan, -50, 50, 0, {}, false, false, "", false},
    {103, "gain", "Gain", kit::ParamUnit::Decibels, -60, 12, 0, {}, false, true, "", false},
    {104, "shape", "Shape", kit::ParamUnit::Choice, 0, 5, 0, labels, false, false, "", false},
    {105, "odd", "Odd", static_cast<kit::ParamUnit>(42), 0, 1e300, 1, {}, false, false, "", false},
}};

[[noreturn]] void fail(const char* what, const kit::ParamInfo& record, std::string_view text) {
    std::fprintf(stderr, "value text fuzzer: %s (%.*s, \"%.*s\")\n", what, static_cast<int>(record.key.size()),
                 record.key.data(), static_cast<int>(text.size()), text.data());
    std::abort();
}

void expectStableText(const kit::Plugin& plugin, const kit::ParamInfo& record, double value) {
    const std::string text = plugin.paramText(record, value);
    if (text.size() > maxTextLength)
        fail("a value text is too long", record, text);
    const auto back = plugin.paramFromText(record, text);
    if (!back)
        fail("a value's text does not read back", record, text);
    if (plugin.paramText(record, *back) != text)
        fail("a value's text reads back to a value with another text", record, text);
}

// The host's calls, with a NUL-terminated text and a buffer of a fuzzed size.
void throughHost(const clap_plugin* plugin, const clap_plugin_params& params, clap_id id, const std::string& text,
                 double value, std::size_t capacity) {
    double parsed = 0.0;
    params.text_to_value(plugin, id, text.c_str(), &parsed);
    const auto buffer = std::make_unique<char[]>(capacity);
    if (params.value_to_text(plugin, id, value, buffer.get(), static_cast<std::uint32_t>(capacity)) &&
        std::memchr(buffer.get(), '\0', capacity) == nullptr)
        fail("a host value text is not terminated", qop::pumoParams[0], "");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A name the bus refuses leaves it unmapped: value texts need none.
    ::setenv("KIT_BUS", "fuzz/no-bus", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static fuzz::PluginSession session(48000.0);
    const kit::Plugin& plugin = session.pumo();
    const clap_plugin* clap = plugin.clapPlugin();
    const auto* params = static_cast<const clap_plugin_params*>(clap->get_extension(clap, CLAP_EXT_PARAMS));

    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    std::uint64_t bits = 0;
    std::memcpy(&bits, bytes, std::min(size, sizeof bits));
    const double value = std::bit_cast<double>(bits);
    const std::size_t capacity = 1 + (size > 0 ? bytes[size - 1] % 48 : 0);

    clap_param_info info{};
    params->get_info(clap, static_cast<std::uint32_t>(bits % (qop::pumoParams.size() + 1)), &info);
    for (const kit::ParamInfo& record : qop::pumoParams) {
        if (const auto parsed = plugin.paramFromText(record, text))
            expectStableText(plugin, record, *parsed);
        if (!std::isnan(value))
            expectStableText(plugin, record, value);
        throughHost(clap, *params, record.id, std::string(text), value, capacity);
    }
    for (const kit::ParamInfo& record : otherUnits) {
        record.parseValue(text);
        if (record.formatValue(value).size() > maxTextLength)
            fail("a value text is too long", record, record.formatValue(value));
    }
    return 0;
}
