#pragma once

// The VST3 plug-in factory of one product, with everything a host sees of
// the class derived from the product's CLAP descriptor: name, vendor, URL,
// version, the subcategories its features stand for and the class id its
// CLAP id gives. Constant once made; the module hands out the one object.
#include "kit/vst3/Instance.h"
#include "kit/vst3_base/ClassId.h"

#include <string>

namespace kit::vst3 {

class Factory {
public:
    explicit Factory(const PluginType& type);
    Factory(const Factory&) = delete;
    Factory& operator=(const Factory&) = delete;

    // What GetPluginFactory returns.
    void* get() const { return const_cast<Face*>(&face_); }

private:
    friend struct FactoryCalls;

    Face face_;
    const PluginType& type_;
    ClassId classId_;
    std::string subCategories_;
};

} // namespace kit::vst3
