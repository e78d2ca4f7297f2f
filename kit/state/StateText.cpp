#include "kit/state/StateText.h"

#include "kit/core/NumberText.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <system_error>
#include <vector>

namespace kit {
namespace {

// Enough digits to bring every double back bit for bit.
constexpr int roundTripDigits = 17;

void appendLine(std::string& out, std::string_view key, std::string_view value) {
    out.append(key).append("=").append(value).append("\n");
}

// A stored number as from_chars reads it: no "+", no blanks, anything after it ignored.
std::optional<double> readStoredNumber(std::string_view text) {
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // A number too large for a double, such as 1e999, is an error here too, so its line is skipped
    // like one holding no number.
    if (result.ec != std::errc{})
        return std::nullopt;
    return value;
}

const ParamInfo* findByKey(const ParamStore& params, std::string_view key) {
    const auto records = params.records();
    const auto match = std::find_if(records.begin(), records.end(), [key](const ParamInfo& r) { return r.key == key; });
    return match != records.end() ? &*match : nullptr;
}

// The parameters a state names, by position in the table.
using Named = std::vector<bool>;

void readNumberLine(std::string_view key, std::string_view valueText, ParamStore& params, NumberEntries& numbers,
                    Named& named) {
    const ParamInfo* record = findByKey(params, key);
    if (record)
        named[static_cast<std::size_t>(record - params.records().data())] = true;
    const auto value = readStoredNumber(valueText);
    if (!value)
        return;
    if (record)
        params.set(record->id, *value); // a NaN is refused and the parameter keeps its value
    else
        numbers.push_back({std::string(key), *value});
}

void setAbsentOnes(ParamStore& params, const Named& named) {
    const auto records = params.records();
    for (std::size_t i = 0; i < records.size(); ++i)
        if (!named[i] && records[i].absentFromState)
            params.set(records[i].id, *records[i].absentFromState);
}

void readLine(std::string_view line, ParamStore& params, NumberEntries& numbers, TextEntries* texts, Named& named) {
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return;
    const std::string_view key = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);
    if (!key.starts_with(textEntryPrefix)) {
        readNumberLine(key, value, params, numbers, named);
        return;
    }
    if (texts)
        texts->push_back({std::string(key.substr(textEntryPrefix.size())), std::string(value)});
}

} // namespace

std::string writeStateText(const ParamStore& params, const NumberEntries& numbers, const TextEntries& texts) {
    std::string out;
    out.append(stateHeader).append("\n");
    for (std::size_t i = 0; i < params.count(); ++i)
        appendLine(out, params.records()[i].key, formatGeneral(params.valueAt(i), roundTripDigits));
    for (const NumberEntry& number : numbers)
        appendLine(out, number.key, formatGeneral(number.value, roundTripDigits));
    for (const TextEntry& text : texts)
        appendLine(out, std::string(textEntryPrefix).append(text.name), text.value);
    return out;
}

bool readStateText(std::string_view text, ParamStore& params, NumberEntries& numbers, TextEntries* texts) {
    if (!text.starts_with(stateHeader))
        return false;
    numbers.clear();
    Named named(params.count(), false);
    std::size_t lineEnd = text.find('\n');
    while (lineEnd != std::string_view::npos) {
        const std::size_t lineStart = lineEnd + 1;
        lineEnd = text.find('\n', lineStart);
        readLine(text.substr(lineStart, lineEnd - lineStart), params, numbers, texts, named);
    }
    setAbsentOnes(params, named);
    return true;
}

std::string escapeText(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        if (c == '\\')
            escaped.append("\\\\");
        else if (c == '\n')
            escaped.append("\\n");
        else if (c != '\r') // the reader drops a CR ending a line, so none is kept anywhere
            escaped.push_back(c);
    }
    return escaped;
}

std::string unescapeText(std::string_view text) {
    std::string unescaped;
    unescaped.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash as the very last character has nothing to escape and is kept as it stands.
        const bool escape = text[i] == '\\' && i + 1 < text.size();
        if (!escape) {
            unescaped.push_back(text[i]);
            continue;
        }
        ++i;
        // Both characters of a pair are consumed together, so an escaped backslash followed by a
        // plain n comes back as those two characters, not as a line feed.
        unescaped.push_back(text[i] == 'n' ? '\n' : text[i]);
    }
    return unescaped;
}

} // namespace kit
