/*
 * Plays the host's side of VST3: it loads a bundle, makes and activates an instance, and gives the
 * plug-in host objects to call back. Each host object is a Face, a pointer to a function table
 * followed by a pointer to its owner, and the static functions in the Calls structs go from the
 * face they receive back to that owner. What the plug-in reports lands in the owner's public lists
 * for tests to read. Host objects are not reference counted, so they have to outlive the plug-in's
 * use of them.
 */
#include "tests/vst3_host/Vst3Host.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vst3test {

namespace {

// The cast is unchecked: Object has to be the type whose constructor stored itself in this face.
template <class Object> Object& objectOf(void* face) {
    return *static_cast<Object*>(static_cast<Face*>(face)->object);
}

// For objects with a single interface: whatever is asked for, the answer is null, so the plug-in
// has to use the pointer it was given.
v3_result V3_API answerNoInterface(void*, const v3_tuid, void** object) {
    *object = nullptr;
    return noInterface;
}
// Serves as both ref and unref. The plug-in's releases destroy nothing, as the C++ scope of the
// owner decides how long the object lives.
std::uint32_t V3_API uncounted(void*) {
    return 1;
}

// Turns a failed load into an exception, because Module fills library_ in its initialiser list and
// needs a ready loader there.
tools::ModuleLoader openLibrary(const std::filesystem::path& path) {
    auto opened = tools::ModuleLoader::open(std::filesystem::absolute(path));
    if (!opened.value)
        throw std::runtime_error(opened.error);
    return std::move(*opened.value);
}

} // namespace

// The tests' texts lie in the Basic Multilingual Plane.
std::string utf8Of(const std::int16_t* text) {
    std::string out;
    // The text has to end in a zero unit; there is no other bound.
    for (; *text; ++text) {
        // Units arrive signed. Without this cast those from 0x8000 up would be negative and pass
        // the test for ASCII.
        const auto unit = static_cast<std::uint16_t>(*text);
        if (unit < 0x80) {
            out += static_cast<char>(unit);
        } else if (unit < 0x800) {
            // Two bytes, with the upper bits first: the degree sign 0xB0 gives 0xC0 | 2 = 0xC2 and
            // 0x80 | 0x30 = 0xB0.
            out += static_cast<char>(0xC0 | (unit >> 6));
            out += static_cast<char>(0x80 | (unit & 0x3F));
        } else {
            // Three bytes of 4, 6 and 6 bits: the infinity sign 0x221E gives 0xE2, 0x88 and 0x9E.
            out += static_cast<char>(0xE0 | (unit >> 12));
            out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (unit & 0x3F));
        }
    }
    return out;
}

// Widens each byte to one unit, which is UTF-16 for ASCII text, and adds the terminating zero that
// users of data() depend on.
std::vector<std::int16_t> utf16Of(const std::string& text) {
    std::vector<std::int16_t> out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

// The order is fixed: the library is loaded first, then the module entry runs, and only then may
// the factory be asked for.
Module::Module(const std::filesystem::path& bundle) : library_(openLibrary(binaryOf(bundle))) {
    if (!enter())
        throw std::runtime_error("the module entry failed");
    using GetFactory = void* (*)();
    auto* getFactory = reinterpret_cast<GetFactory>(library_.findSymbol("GetPluginFactory"));
    // A missing symbol and a null factory both end in the same exception, so factory_ is not null
    // once a Module exists.
    factory_ = getFactory ? static_cast<v3_plugin_factory**>(getFactory()) : nullptr;
    if (!factory_)
        throw std::runtime_error("no GetPluginFactory");
}

Module::~Module() {
    // The factory goes before the module's exit. library_ is a member and is destroyed after this
    // body, so the plug-in's code is still there for both calls.
    release(factory_);
    leave();
}

// v3_bstream
struct StreamCalls {
    static MemoryStream& self(void* face) { return objectOf<MemoryStream>(face); }
    static v3_result V3_API read(void* face, void* buffer, std::int32_t size, std::int32_t* done) {
        MemoryStream& stream = self(face);
        // Takes the least of the size asked for, the chunk and what is left, with a negative size
        // as 0. With 20 bytes and a chunk of 7, reads of 100 give 7, 7, 6 and then 0. The result
        // is V3_OK even at the end, so a reader knows the end by the count.
        const std::size_t count =
            std::min({static_cast<std::size_t>(std::max(size, 0)), static_cast<std::size_t>(stream.chunk),
                      stream.bytes.size() - stream.position});
        std::memcpy(buffer, stream.bytes.data() + stream.position, count);
        stream.position += count;
        if (done)
            *done = static_cast<std::int32_t>(count);
        return V3_OK;
    }
    static v3_result V3_API write(void* face, void* buffer, std::int32_t size, std::int32_t* done) {
        MemoryStream& stream = self(face);
        // A short write still succeeds; the writer has to look at done and send the rest. Bytes go
        // to the end of the content, whatever the read position is.
        const std::int32_t count = std::min(size, stream.chunk);
        stream.bytes.append(static_cast<const char*>(buffer), static_cast<std::size_t>(count));
        if (done)
            *done = count;
        return V3_OK;
    }
    // Without seeking, the plug-in has to read and write its state straight through.
    static v3_result V3_API seek(void*, std::int64_t, std::int32_t, std::int64_t*) { return notImplemented; }
    static v3_result V3_API tell(void* face, std::int64_t* position) {
        *position = static_cast<std::int64_t>(self(face).position);
        return V3_OK;
    }
    // The plug-in calls by position, so the three entries of v3_funknown come first and the
    // stream's own follow in their declared order.
    static constexpr struct {
        v3_funknown unknown;
        v3_bstream stream;
    } table{{answerNoInterface, uncounted, uncounted}, {read, write, seek, tell}};
};

// The face keeps the address of this stream, so the stream must stay where it was built while the
// plug-in uses it.
MemoryStream::MemoryStream(std::string content, std::int32_t chunkSize)
    : bytes(std::move(content)), chunk(chunkSize), face_{&StreamCalls::table, this} {}

// v3_param_changes and v3_param_value_queue
struct ChangeCalls {
    static ParamChanges& self(void* face) { return objectOf<ParamChanges>(face); }
    // Here the face is that of a single queue, not of the whole list; add() pointed it at its
    // Queue.
    static ParamChanges::Queue& queue(void* face) {
        return *static_cast<ParamChanges::Queue*>(static_cast<Face*>(face)->object);
    }

    static std::int32_t V3_API count(void* face) { return static_cast<std::int32_t>(self(face).queues_.size()); }
    static v3_param_value_queue** data(void* face, std::int32_t index) {
        auto& queues = self(face).queues_;
        if (index < 0 || static_cast<std::size_t>(index) >= queues.size())
            return nullptr;
        // A face begins with its table pointer, so its address serves as the interface pointer the
        // plug-in expects. It is lent, not counted.
        return reinterpret_cast<v3_param_value_queue**>(&queues[static_cast<std::size_t>(index)].face);
    }
    // The list is input to the plug-in, so adding a queue, or a point below, is refused.
    static v3_param_value_queue** addData(void*, v3_param_id*, std::int32_t*) { return nullptr; }

    static v3_param_id V3_API id(void* face) { return queue(face).id; }
    static std::int32_t V3_API points(void* face) { return static_cast<std::int32_t>(queue(face).points.size()); }
    static v3_result V3_API point(void* face, std::int32_t index, std::int32_t* offset, double* value) {
        const auto& all = queue(face).points;
        if (index < 0 || static_cast<std::size_t>(index) >= all.size())
            return invalidArgument;
        *offset = all[static_cast<std::size_t>(index)].first;
        *value = all[static_cast<std::size_t>(index)].second;
        return V3_OK;
    }
    static v3_result V3_API addPoint(void*, std::int32_t, double, std::int32_t*) { return V3_FALSE; }

    static constexpr v3_param_changes_cpp changesTable{{answerNoInterface, uncounted, uncounted},
                                                       {count, data, addData}};
    static constexpr v3_param_value_queue_cpp queueTable{{answerNoInterface, uncounted, uncounted},
                                                         {id, points, point, addPoint}};
};

ParamChanges::ParamChanges() : face_{&ChangeCalls::changesTable, this} {
    queues_.reserve(64); // the queues' faces must not move while a block runs
}

// Changes of one parameter share a queue: Depth at 0 and 100 and Source at 50 make two queues, the
// first with two points. Points stay in the order they are added, so callers add them by rising
// offset, as VST3 expects.
void ParamChanges::add(v3_param_id id, std::int32_t offset, double normalised) {
    auto found = std::find_if(queues_.begin(), queues_.end(), [&](const Queue& q) { return q.id == id; });
    if (found == queues_.end()) {
        // Growing past the reserved space would move the queues and leave their faces pointing at
        // the old places, so a further parameter throws instead.
        if (queues_.size() == queues_.capacity())
            throw std::length_error("too many queues");
        // The owner is null at first, because the queue's address is known only once it lies in
        // the vector.
        queues_.push_back(Queue{{&ChangeCalls::queueTable, nullptr}, id, {}});
        found = queues_.end() - 1;
        found->face.object = &*found;
    }
    found->points.emplace_back(offset, normalised);
}

// v3_component_handler, v3_component_handler3 and its context menu
struct HandlerCalls {
    static ComponentHandler& self(void* face) { return objectOf<ComponentHandler>(face); }
    // The menu interface is offered only while the test has put items in menu; with none, the
    // handler plays a host without context menus.
    static v3_result V3_API query(void* face, const v3_tuid iid, void** object) {
        ComponentHandler& handler = self(face);
        *object = nullptr;
        if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_component_handler_iid))
            *object = &handler.face_;
        else if (v3_tuid_match(iid, v3_component_handler3_iid) && !handler.menu.empty())
            *object = &handler.handler3_;
        return *object ? v3_result{V3_OK} : noInterface;
    }
    static v3_context_menu** V3_API createMenu(void* face, v3_plugin_view**, const v3_param_id* id) {
        ComponentHandler& handler = self(face);
        // Records which parameter the menu was asked for. Every request gets the same menu face,
        // which reads the handler's current items.
        handler.menuRequests.push_back(*id);
        return reinterpret_cast<v3_context_menu**>(&handler.menu_);
    }
    static std::int32_t V3_API itemCount(void* face) { return static_cast<std::int32_t>(self(face).menu.size()); }
    static v3_result V3_API item(void* face, std::int32_t index, v3_context_menu_item* item,
                                 v3_context_menu_target*** target) {
        ComponentHandler& handler = self(face);
        if (index < 0 || static_cast<std::size_t>(index) >= handler.menu.size())
            return invalidArgument;
        const ComponentHandler::MenuItem& entry = handler.menu[static_cast<std::size_t>(index)];
        // The name is copied together with its terminating zero, and both have to fit in
        // item->name.
        const std::vector<std::int16_t> name = utf16Of(entry.name);
        std::copy(name.begin(), name.end(), item->name);
        item->tag = entry.tag;
        item->flags = entry.flags;
        *target = reinterpret_cast<v3_context_menu_target**>(&handler.target_);
        return V3_OK;
    }
    // Stands in the table for both adding and removing an item: the test alone decides what the
    // menu holds. As popup is refused too, the plug-in can read the items and run them through
    // their target.
    static v3_result V3_API changeItem(void*, const v3_context_menu_item*, v3_context_menu_target**) {
        return notImplemented;
    }
    static v3_result V3_API popup(void*, std::int32_t, std::int32_t) { return notImplemented; }
    // All items share one target, so the tag is what tells which of them was run.
    static v3_result V3_API execute(void* face, std::int32_t tag) {
        self(face).executed.push_back(tag);
        return V3_OK;
    }
    // Begin, perform and end go into one list as 'b', 'p' and 'e', so a test can check their order
    // as well as their values. Begin and end carry no value and store 0.0.
    static v3_result V3_API begin(void* face, v3_param_id id) {
        self(face).edits.push_back({'b', id, 0.0});
        return V3_OK;
    }
    static v3_result V3_API perform(void* face, v3_param_id id, double value) {
        self(face).edits.push_back({'p', id, value});
        return V3_OK;
    }
    static v3_result V3_API end(void* face, v3_param_id id) {
        self(face).edits.push_back({'e', id, 0.0});
        return V3_OK;
    }
    // Only notes the flags; the handler does not read the parameters again as a real host might.
    static v3_result V3_API restart(void* face, std::int32_t flags) {
        self(face).restarts.push_back(flags);
        return V3_OK;
    }
    static constexpr struct {
        v3_funknown unknown;
        v3_component_handler handler;
    } table{{query, uncounted, uncounted}, {begin, perform, end, restart}};
    static constexpr v3_component_handler3_cpp handler3Table{{query, uncounted, uncounted}, {createMenu}};
    static constexpr v3_context_menu_cpp menuTable{{answerNoInterface, uncounted, uncounted},
                                                   {itemCount, item, changeItem, changeItem, popup}};
    static constexpr v3_context_menu_target_cpp targetTable{{answerNoInterface, uncounted, uncounted}, {execute}};
};

// Each interface needs a face with its own table, and all four name this handler as owner, so a
// call through any of them reaches the same lists.
ComponentHandler::ComponentHandler()
    : face_{&HandlerCalls::table, this}, handler3_{&HandlerCalls::handler3Table, this},
      menu_{&HandlerCalls::menuTable, this}, target_{&HandlerCalls::targetTable, this} {}

// v3_plugin_frame and v3_run_loop
struct FrameCalls {
    static PlugFrame& self(void* face) { return objectOf<PlugFrame>(face); }
    // Both faces answer through here, so the frame and the run loop can each be reached from the
    // other. The run loop is hidden unless offerRunLoop is set, which plays a host that has none.
    static v3_result V3_API query(void* face, const v3_tuid iid, void** object) {
        PlugFrame& frame = self(face);
        if (v3_tuid_match(iid, v3_run_loop_iid) && frame.offerRunLoop) {
            *object = &frame.runLoop_;
            return V3_OK;
        }
        if (v3_tuid_match(iid, v3_plugin_frame_iid) || v3_tuid_match(iid, v3_funknown_iid)) {
            *object = &frame.frame_;
            return V3_OK;
        }
        *object = nullptr;
        return noInterface;
    }
    static v3_result V3_API resize(void* face, v3_plugin_view** view, v3_view_rect* rect) {
        self(face).resizes.push_back(*rect);
        // The view gets its new size before resize returns, so on_size runs inside the plug-in's
        // own request.
        return v3_cpp_obj(view)->on_size(view, rect);
    }
    static v3_result V3_API registerHandler(void*, v3_event_handler**, int) { return notImplemented; }
    static v3_result V3_API unregisterHandler(void*, v3_event_handler**) { return notImplemented; }
    // No clock runs here: the interval is only kept for tests to read, and the timer is called
    // when a test uses fireTimers().
    static v3_result V3_API registerTimer(void* face, v3_timer_handler** handler, std::uint64_t ms) {
        self(face).timers.emplace_back(handler, ms);
        return V3_OK;
    }
    static v3_result V3_API unregisterTimer(void* face, v3_timer_handler** handler) {
        PlugFrame& frame = self(face);
        // Counts the call even if the handler had no timer; after that, all entries of this
        // handler go.
        ++frame.timerUnregistrations;
        std::erase_if(frame.timers, [&](const auto& timer) { return timer.first == handler; });
        return V3_OK;
    }
    static constexpr v3_plugin_frame_cpp frameTable{{query, uncounted, uncounted}, {resize}};
    static constexpr v3_run_loop_cpp runLoopTable{{query, uncounted, uncounted},
                                                  {registerHandler, unregisterHandler, registerTimer, unregisterTimer}};
};

PlugFrame::PlugFrame() : frame_{&FrameCalls::frameTable, this}, runLoop_{&FrameCalls::runLoopTable, this} {}

void PlugFrame::fireTimers() {
    // Goes through a copy, because a handler may register or unregister timers while it runs,
    // which would upset a loop over the list itself. Each timer in the copy is called once,
    // whatever its interval.
    const auto live = timers;
    for (const auto& [handler, ms] : live)
        v3_cpp_obj(handler)->on_timer(handler);
}

Audio::Audio(std::int32_t maxFrames) {
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        channels_[i].assign(static_cast<std::size_t>(maxFrames), 0.0f);
        // These pointers stay good because the channels keep their size from here on. data() takes
        // them in pairs: 0 and 1 are the main input, 2 and 3 the sidechain, 4 and 5 the output.
        pointers_[i] = channels_[i].data();
    }
}

// The result points into this Audio, the changes and the context, so all of them have to live
// until the block is processed. frames must not exceed the maxFrames given to the constructor.
v3_process_data Audio::data(std::int32_t frames, ParamChanges* changes, bool sidechainBus,
                            v3_process_context* context) {
    // The bus records are built anew for each block, so nothing the plug-in wrote into them
    // carries over to the next.
    inputs_[0] = {};
    inputs_[0].num_channels = 2;
    inputs_[0].channel_buffers_32 = &pointers_[0];
    inputs_[1] = {};
    inputs_[1].num_channels = 2;
    inputs_[1].channel_buffers_32 = &pointers_[2];
    output_ = {};
    output_.num_channels = 2;
    output_.channel_buffers_32 = &pointers_[4];
    v3_process_data data{};
    data.process_mode = V3_REALTIME;
    data.symbolic_sample_size = V3_SAMPLE_32;
    data.nframes = frames;
    // The sidechain's record is filled in either way; a count of 1 keeps it from the plug-in, as
    // with a host that passes no such bus.
    data.num_input_buses = sidechainBus ? 2 : 1;
    data.num_output_buses = 1;
    data.inputs = inputs_.data();
    data.outputs = &output_;
    data.input_params = changes ? changes->changes() : nullptr;
    data.ctx = context;
    return data;
}

Plugin::Plugin(const Module& module) {
    v3_tuid classId{};
    v3_class_info info{};
    if (v3_cpp_obj(module.factory())->get_class_info(module.factory(), 0, &info) != V3_OK)
        throw std::runtime_error("no class");
    std::memcpy(classId, info.class_id, sizeof classId);
    void* object = nullptr;
    if (v3_cpp_obj(module.factory())->create_instance(module.factory(), classId, v3_component_iid, &object) != V3_OK ||
        !object)
        throw std::runtime_error("no instance");
    component_ = static_cast<v3_component**>(object);
    auto** base = query<v3_plugin_base>(component_, v3_plugin_base_iid);
    // Initialised without a host context, and before the other interfaces are asked for. The base
    // reference serves this one call and is given back.
    if (!base || v3_cpp_obj_initialize(base, nullptr) != V3_OK)
        throw std::runtime_error("initialize failed");
    release(base);
    // Both have to come from the component itself. That is why a state loaded through the
    // component can be read back through the controller without a further call.
    processor_ = query<v3_audio_processor>(component_, v3_audio_processor_iid);
    controller_ = query<v3_edit_controller>(component_, v3_edit_controller_iid);
    if (!processor_ || !controller_)
        throw std::runtime_error("no processor or no controller on the component");
}

Plugin::~Plugin() {
    // Undoes activate() in reverse, and only if the component did become active.
    if (active_) {
        processor()->set_processing(processor_, 0);
        component()->set_active(component_, 0);
    }
    // Asked for again, as the constructor kept no reference to it. Terminate comes before the
    // releases, and the component itself goes last.
    auto** base = query<v3_plugin_base>(component_, v3_plugin_base_iid);
    v3_cpp_obj_terminate(base);
    release(base);
    release(controller_);
    release(processor_);
    release(component_);
}

// The order is VST3's: set up and switch buses while inactive, then activate, then start
// processing. The first refusal ends it with false.
bool Plugin::activate(bool sidechain, double sampleRate, std::int32_t maxFrames) {
    v3_process_setup setup{V3_REALTIME, V3_SAMPLE_32, maxFrames, sampleRate};
    if (processor()->setup_processing(processor_, &setup) != V3_OK)
        return false;
    // Input bus 1 is the sidechain. The call is made for false as well, so the bus is switched off
    // and not left as it was.
    if (component()->activate_bus(component_, V3_AUDIO, V3_INPUT, 1, sidechain ? 1 : 0) != V3_OK)
        return false;
    if (component()->set_active(component_, 1) != V3_OK)
        return false;
    // Set before processing starts, so the destructor deactivates the component even if
    // set_processing fails.
    active_ = true;
    return processor()->set_processing(processor_, 1) == V3_OK;
}

std::string Plugin::state() const {
    MemoryStream stream;
    if (component()->get_state(component_, stream.stream()) != V3_OK)
        throw std::runtime_error("get_state failed");
    return stream.bytes;
}

// Hands back the plug-in's answer instead of throwing, since tests also load texts that have to be
// refused. The stream ends with this call, so the plug-in has to read all it needs before it
// returns.
v3_result Plugin::setState(const std::string& text, std::int32_t chunk) const {
    MemoryStream stream(text, chunk);
    return component()->set_state(component_, stream.stream());
}

// Takes the position in the plug-in's list, whereas text() below takes the parameter's id.
v3_param_info Plugin::info(std::int32_t index) const {
    v3_param_info info{};
    if (controller()->get_parameter_info(controller_, index, &info) != V3_OK)
        throw std::runtime_error("no parameter info");
    return info;
}

std::string Plugin::text(v3_param_id id, double normalised) const {
    v3_str_128 text{};
    if (controller()->get_parameter_string_for_value(controller_, id, normalised, text) != V3_OK)
        throw std::runtime_error("no text");
    return utf8Of(text);
}

} // namespace vst3test
