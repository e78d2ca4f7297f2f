#pragma once

// A VST3 host of the tests' own, on the same C interface headers as the
// module: it loads the built Pumo.vst3 as hosts do (the bundle's binary, its
// module entry, GetPluginFactory), makes instances through the factory and
// plays the host's part of every interface they use. Single-threaded: the
// test calls process on its own thread.
#include "tools/host/ModuleLoader.h"

#include <travesty/audio_processor.h>
#include <travesty/component.h>
#include <travesty/edit_controller.h>
#include <travesty/factory.h>
#include <travesty/host.h>
#include <travesty/view.h>

#include "kit/vst3_base/ContextMenu.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace vst3test {

// The error results as 32-bit values (on Windows COM codes above INT32_MAX).
inline constexpr v3_result noInterface = static_cast<v3_result>(V3_NO_INTERFACE);
inline constexpr v3_result invalidArgument = static_cast<v3_result>(V3_INVALID_ARG);
inline constexpr v3_result notImplemented = static_cast<v3_result>(V3_NOT_IMPLEMENTED);

// The interface iid of a COM object, with a reference of its own, or null.
template <class Interface> Interface** query(void* object, const v3_tuid iid) {
    void* found = nullptr;
    if (!object || (*static_cast<v3_funknown**>(object))->query_interface(object, iid, &found) != V3_OK)
        return nullptr;
    return static_cast<Interface**>(found);
}

inline std::uint32_t release(void* object) {
    return (*static_cast<v3_funknown**>(object))->unref(object);
}

std::string utf8Of(const std::int16_t* text);
std::vector<std::int16_t> utf16Of(const std::string& text);

// A host-side object: its table first, as the ABI wants, then the object. Not counted: the test owns it.
struct Face {
    const void* table;
    void* object;
};

// The bundle's binary, open with its module entry called, until ModuleExit.
// Platform part (Vst3Module_posix.cpp, Vst3Module_win.cpp): the binary's
// place in the bundle and the entry's name.
class Module {
public:
    // Throws when the bundle cannot be loaded or offers no factory.
    explicit Module(const std::filesystem::path& bundle);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    static std::filesystem::path binaryOf(const std::filesystem::path& bundle);
    v3_plugin_factory** factory() const { return factory_; }
    template <class Interface> Interface** factoryAs(const v3_tuid iid) const {
        return query<Interface>(factory_, iid);
    }

private:
    bool enter();
    void leave();

    tools::ModuleLoader library_;
    v3_plugin_factory** factory_ = nullptr;
};

// Linux: the editor ticks on the run loop its plug-in frame offers; Windows:
// on a timer of its own, and the host's message loop runs it.
bool editorTicksOnRunLoop();
class PlugFrame;
// One turn of the host's main loop: the run loop's timers, or the thread's messages.
void runHostLoopOnce(PlugFrame& frame);

// The built bundle of this test run, loaded once.
const Module& pumo();

class MemoryStream {
public:
    static constexpr std::int32_t unlimited = std::numeric_limits<std::int32_t>::max();
    explicit MemoryStream(std::string content = {}, std::int32_t chunk = unlimited);
    v3_bstream** stream() { return reinterpret_cast<v3_bstream**>(&face_); }

    std::string bytes;
    std::size_t position = 0;
    std::int32_t chunk;

private:
    Face face_;
};

// One block's parameter changes, a queue per parameter as hosts send them.
class ParamChanges {
public:
    ParamChanges();
    ParamChanges(const ParamChanges&) = delete;
    ParamChanges& operator=(const ParamChanges&) = delete;
    void add(v3_param_id id, std::int32_t offset, double normalised);
    void clear() { queues_.clear(); }
    bool empty() const { return queues_.empty(); }
    v3_param_changes** changes() { return reinterpret_cast<v3_param_changes**>(&face_); }

private:
    friend struct ChangeCalls;
    struct Queue {
        Face face;
        v3_param_id id;
        std::vector<std::pair<std::int32_t, double>> points;
    };
    Face face_;
    std::vector<Queue> queues_;
};

class ComponentHandler {
public:
    ComponentHandler();
    ComponentHandler(const ComponentHandler&) = delete;
    ComponentHandler& operator=(const ComponentHandler&) = delete;
    v3_component_handler** handler() { return reinterpret_cast<v3_component_handler**>(&face_); }

    struct Edit {
        char kind; // 'b'egin, 'p'erform, 'e'nd
        v3_param_id id;
        double value;
    };
    std::vector<Edit> edits;
    std::vector<std::int32_t> restarts;

    // The host's context menu of a parameter (IComponentHandler3), offered while it has items.
    struct MenuItem {
        std::string name;
        std::int32_t tag;
        std::int32_t flags;
    };
    std::vector<MenuItem> menu;
    std::vector<v3_param_id> menuRequests; // the parameter of each menu made
    std::vector<std::int32_t> executed;    // the tag of each item chosen

private:
    friend struct HandlerCalls;
    Face face_;
    Face handler3_;
    Face menu_;
    Face target_;
};

// The host's window frame of an editor, with the run loop it offers on Linux.
class PlugFrame {
public:
    PlugFrame();
    PlugFrame(const PlugFrame&) = delete;
    PlugFrame& operator=(const PlugFrame&) = delete;
    v3_plugin_frame** frame() { return reinterpret_cast<v3_plugin_frame**>(&frame_); }
    // Calls every registered timer once.
    void fireTimers();

    bool offerRunLoop = true;
    std::vector<v3_view_rect> resizes;
    std::vector<std::pair<v3_timer_handler**, std::uint64_t>> timers;
    int timerUnregistrations = 0;

private:
    friend struct FrameCalls;
    Face frame_;
    Face runLoop_;
};

// Main stereo input and output and a stereo sidechain, for blocks of up to maxFrames.
class Audio {
public:
    explicit Audio(std::int32_t maxFrames);
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;
    float* input(int channel) { return channels_[channel].data(); }
    float* sidechain(int channel) { return channels_[2 + channel].data(); }
    float* output(int channel) { return channels_[4 + channel].data(); }
    // The process data of one block; with sidechainBus false the host passes the main bus alone.
    v3_process_data data(std::int32_t frames, ParamChanges* changes, bool sidechainBus = true,
                         v3_process_context* context = nullptr);

private:
    std::array<std::vector<float>, 6> channels_;
    std::array<float*, 6> pointers_{};
    std::array<v3_audio_bus_buffers, 2> inputs_{};
    v3_audio_bus_buffers output_{};
};

// One instance made through the factory and initialised, with its component,
// processor and controller; the destructor undoes what activate started.
class Plugin {
public:
    explicit Plugin(const Module& module = pumo());
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    v3_component* component() const { return v3_cpp_obj(component_); }
    v3_audio_processor* processor() const { return v3_cpp_obj(processor_); }
    v3_edit_controller* controller() const { return v3_cpp_obj(controller_); }
    v3_component** componentObject() const { return component_; }
    v3_audio_processor** processorObject() const { return processor_; }
    v3_edit_controller** controllerObject() const { return controller_; }

    // Setup, the sidechain bus's activation, set_active and set_processing; false when one refused.
    bool activate(bool sidechain = true, double sampleRate = 48000.0, std::int32_t maxFrames = 4096);
    v3_result process(v3_process_data data) { return processor()->process(processorObject(), &data); }

    std::string state() const;
    v3_result setState(const std::string& text, std::int32_t chunk = MemoryStream::unlimited) const;
    v3_param_info info(std::int32_t index) const;
    std::string text(v3_param_id id, double normalised) const;

private:
    v3_component** component_ = nullptr;
    v3_audio_processor** processor_ = nullptr;
    v3_edit_controller** controller_ = nullptr;
    bool active_ = false;
};

} // namespace vst3test
