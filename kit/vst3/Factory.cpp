/*
 * Describes the plug-in's one class to a VST3 host and makes its instances. The constructor works
 * out the class id and the subcategory text from the CLAP descriptor, and the static calls then
 * read them through the face without changing the factory. createInstance checks the class id,
 * makes an Instance and lets the Instance's own query hand out the interface the host asked for.
 */
#include "kit/vst3/Factory.h"

#include "kit/plugin/Guarded.h"
#include "kit/vst3_base/Utf16.h"

#include <array>
#include <string_view>
#include <utility>

namespace kit::vst3 {

namespace {

constexpr std::int32_t manyInstances = 0x7FFFFFFF;
constexpr std::int32_t unicodeFactory = 0x10;
constexpr const char* audioEffectClass = "Audio Module Class";
constexpr const char* interfaceVersion = "VST 3.7.0";

// A feature outside this table adds nothing to the subcategories. Compressor and limiter share a
// name, which subCategoriesOf lists once.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> subCategoryOfFeature{{
    {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, "Fx"},
    {CLAP_PLUGIN_FEATURE_INSTRUMENT, "Instrument"},
    {CLAP_PLUGIN_FEATURE_ANALYZER, "Analyzer"},
    {CLAP_PLUGIN_FEATURE_COMPRESSOR, "Dynamics"},
    {CLAP_PLUGIN_FEATURE_LIMITER, "Dynamics"},
    {CLAP_PLUGIN_FEATURE_EQUALIZER, "EQ"},
    {CLAP_PLUGIN_FEATURE_FILTER, "Filter"},
    {CLAP_PLUGIN_FEATURE_DELAY, "Delay"},
    {CLAP_PLUGIN_FEATURE_REVERB, "Reverb"},
    {CLAP_PLUGIN_FEATURE_DISTORTION, "Distortion"},
}};

// Copies at most Size - 1 characters and then ends the text with a zero. Longer text is cut: 70
// characters going into a field of 64 keep their first 63.
template <std::size_t Size> void copyText(char (&destination)[Size], std::string_view text) {
    const std::size_t length = text.copy(destination, Size - 1);
    destination[length] = '\0';
}

// A string_view must not be built from a null pointer, so a descriptor field left null becomes
// empty text here.
std::string_view textOf(const char* text) {
    return text ? std::string_view(text) : std::string_view();
}

// The VST3 subcategories of CLAP features, joined with '|' ("Fx|Dynamics").
std::string subCategoriesOf(const char* const* features) {
    // A null list gives empty text, and a null entry ends the list. The features audio effect,
    // compressor and limiter give "Fx", then "Fx|Dynamics", and then no change, as "Dynamics" is
    // already there. The search looks for the name anywhere in the text, so the table needs names
    // that are not part of one another.
    std::string joined;
    for (; features && *features; ++features)
        for (const auto& [feature, subCategory] : subCategoryOfFeature)
            if (feature == *features && joined.find(subCategory) == std::string::npos)
                joined.append(joined.empty() ? "" : "|").append(subCategory);
    return joined;
}

} // namespace

struct FactoryCalls {
    static const Factory& self(void* face) { return objectOf<Factory>(face); }
    static const clap_plugin_descriptor& descriptor(void* face) { return self(face).type_.descriptor; }

    static v3_result V3_API query(void* face, const v3_tuid iid, void** object) {
        if (!object)
            return invalidArgument;
        // The later factory interfaces extend the earlier ones, so one table laid out in that
        // order, behind one face, answers for them all.
        const bool known = sameId(iid, v3_funknown_iid) || sameId(iid, v3_plugin_factory_iid) ||
                           sameId(iid, v3_plugin_factory_2_iid) || sameId(iid, v3_plugin_factory_3_iid);
        *object = known ? face : nullptr;
        return known ? v3_result{V3_OK} : noInterface;
    }
    // The factory lives as long as the module.
    static std::uint32_t V3_API count(void*) { return 1; }

    static v3_result V3_API factoryInfo(void* face, v3_factory_info* info) {
        if (!info)
            return invalidArgument;
        *info = v3_factory_info{};
        copyText(info->vendor, textOf(descriptor(face).vendor));
        copyText(info->url, textOf(descriptor(face).url));
        info->flags = unicodeFactory;
        return V3_OK;
    }

    static std::int32_t V3_API classCount(void*) { return 1; }

    static void copyClassId(void* face, v3_tuid id) {
        const ClassId& classId = self(face).classId_;
        std::copy(classId.begin(), classId.end(), id);
    }

    // What the three forms of a class's description share; the caller has checked index and info.
    template <typename Info> static void describeClass(void* face, Info* info) {
        *info = Info{};
        copyClassId(face, info->class_id);
        info->cardinality = manyInstances;
        copyText(info->category, audioEffectClass);
    }

    static v3_result V3_API classInfo(void* face, std::int32_t index, v3_class_info* info) {
        if (!info || index != 0)
            return invalidArgument;
        describeClass(face, info);
        copyText(info->name, textOf(descriptor(face).name));
        return V3_OK;
    }

    static v3_result V3_API classInfo2(void* face, std::int32_t index, v3_class_info_2* info) {
        if (!info || index != 0)
            return invalidArgument;
        describeClass(face, info);
        copyText(info->name, textOf(descriptor(face).name));
        copyText(info->sub_categories, self(face).subCategories_);
        copyText(info->vendor, textOf(descriptor(face).vendor));
        copyText(info->version, textOf(descriptor(face).version));
        copyText(info->sdk_version, interfaceVersion);
        return V3_OK;
    }

    static v3_result V3_API classInfoUtf16(void* face, std::int32_t index, v3_class_info_3* info) {
        if (!info || index != 0)
            return invalidArgument;
        // The shared part stays in plain char text here, as do the subcategories; the name, vendor
        // and versions are UTF-16 in this form.
        describeClass(face, info);
        copyUtf16(textOf(descriptor(face).name), info->name);
        copyText(info->sub_categories, self(face).subCategories_);
        copyUtf16(textOf(descriptor(face).vendor), info->vendor);
        copyUtf16(textOf(descriptor(face).version), info->version);
        copyUtf16(interfaceVersion, info->sdk_version);
        return V3_OK;
    }

    static v3_result V3_API createInstance(void* face, const v3_tuid classId, const v3_tuid iid, void** object) {
        if (!object)
            return invalidArgument;
        *object = nullptr;
        v3_tuid ours{};
        copyClassId(face, ours);
        if (!classId || !sameId(classId, ours))
            return noInterface;
        return guarded(
            [&] {
                // The new Instance starts with one reference, held here. When query succeeds the
                // count goes 1, 2, 1 and the host is left with the last one; when iid is unknown
                // it goes 1, 0 and unref deletes the object. An exception from the constructor
                // reaches the host as outOfMemory.
                auto* instance = new Instance(self(face).type_);
                const v3_result found = instance->query(iid, object);
                instance->unref(); // the host's reference, if any, is the one query made
                return found;
            },
            outOfMemory);
    }

    static v3_result V3_API setHostContext(void*, v3_funknown**) { return V3_OK; }

    static constexpr v3_plugin_factory_cpp table{{query, count, count},
                                                 {factoryInfo, classCount, classInfo, createInstance},
                                                 {classInfo2},
                                                 {classInfoUtf16, setHostContext}};
};

// The descriptor's texts are read again at each host call through type_, which is a reference, so
// the PluginType has to outlive the factory.
Factory::Factory(const PluginType& type)
    : face_{&FactoryCalls::table, this}, type_(type), classId_(classIdOf(textOf(type.descriptor.id))),
      subCategories_(subCategoriesOf(type.descriptor.features)) {}

} // namespace kit::vst3
