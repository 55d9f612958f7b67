/*
 * Asks the compositor whether the first seat offers a pointer, calling libwayland-client through
 * function pointers found with dlsym in the copy already in the process. A private event queue and
 * a display wrapper bound to it carry the registry request. The first round trip delivers the
 * globals, and on_global binds the first seat at version 1. The second round trip delivers that
 * seat's capabilities into the shared Probe. The seat, registry, wrapper and queue are then
 * released, and any failure along the way leaves the answer empty.
 */
#include "app/wayland_seat.hpp"

#include <dlfcn.h>

#include <cstdint>
#include <cstring>

namespace trelmar {

namespace {

// libwayland-client's types and the parts of its protocol headers used here:
// the two requests (wl_display.get_registry, wl_registry.bind), the two
// events listened to (wl_registry.global, wl_seat.capabilities) and the
// pointer's capability bit.
struct wl_proxy;
struct wl_display;
struct wl_event_queue;
// Only the interface's name is read here, so declaring just the first member of libwayland's
// struct is enough.
struct wl_interface {
    const char* name;  // the first member of libwayland's struct
};
constexpr std::uint32_t kGetRegistry = 1;
constexpr std::uint32_t kBind = 0;
constexpr std::uint32_t kPointerCapability = 1;

// libwayland calls the listener's slots by event number, so members follow the protocol's event
// order, and every slot holds a function even for ignored events.
struct RegistryListener {
    void (*global)(void* data, wl_proxy* registry, std::uint32_t name, const char* interface, std::uint32_t version);
    void (*global_remove)(void* data, wl_proxy* registry, std::uint32_t name);
};
struct SeatListener {
    void (*capabilities)(void* data, wl_proxy* seat, std::uint32_t capabilities);
    void (*name)(void* data, wl_proxy* seat, const char* name);  // not sent to version 1
};

struct Client {
    wl_event_queue* (*create_queue)(wl_display*);
    void (*destroy_queue)(wl_event_queue*);
    void* (*create_wrapper)(void*);
    void (*destroy_wrapper)(void*);
    void (*set_queue)(wl_proxy*, wl_event_queue*);
    wl_proxy* (*marshal_flags)(wl_proxy*, std::uint32_t, const wl_interface*, std::uint32_t, std::uint32_t, ...);
    int (*add_listener)(wl_proxy*, void (**)(void), void*);
    void (*destroy)(wl_proxy*);
    int (*roundtrip_queue)(wl_display*, wl_event_queue*);
    std::uint32_t (*get_version)(wl_proxy*);
    const wl_interface* registry_interface;
    const wl_interface* seat_interface;
};

// A symbol that is missing leaves `out` null and gives false.
template <class T>
bool bind(void* library, const char* name, T& out) {
    out = reinterpret_cast<T>(dlsym(library, name));
    return out != nullptr;
}

bool load(Client& c) {
    // RTLD_NOLOAD succeeds only when the library is already in the process; nothing is loaded
    // here.
    void* library = dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr) return false;
    const bool bound =
        bind(library, "wl_display_create_queue", c.create_queue) &&
        bind(library, "wl_event_queue_destroy", c.destroy_queue) &&
        bind(library, "wl_proxy_create_wrapper", c.create_wrapper) &&
        bind(library, "wl_proxy_wrapper_destroy", c.destroy_wrapper) &&
        bind(library, "wl_proxy_set_queue", c.set_queue) && bind(library, "wl_proxy_marshal_flags", c.marshal_flags) &&
        bind(library, "wl_proxy_add_listener", c.add_listener) && bind(library, "wl_proxy_destroy", c.destroy) &&
        bind(library, "wl_display_roundtrip_queue", c.roundtrip_queue) &&
        bind(library, "wl_registry_interface", c.registry_interface) &&
        bind(library, "wl_proxy_get_version", c.get_version) && bind(library, "wl_seat_interface", c.seat_interface);
    // The library stays loaded while GLFW holds it.
    dlclose(library);
    // The && chain stops at the first missing symbol, so false may leave later members unset; the
    // caller then uses none of them.
    return bound;
}

// Shared by both listeners: seat is the first seat bound, and pointer stays empty until a
// capabilities event arrives.
struct Probe {
    const Client* client;
    wl_proxy* seat = nullptr;
    std::optional<bool> pointer;
};

void on_global(void* data, wl_proxy* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    auto& probe = *static_cast<Probe*>(data);
    const Client& c = *probe.client;
    if (probe.seat != nullptr || std::strcmp(interface, c.seat_interface->name) != 0) return;
    // Binds the first advertised seat at version 1, passing its global name, the interface name,
    // the version and a null placeholder for the new object; later seats are ignored.
    probe.seat = c.marshal_flags(registry, kBind, c.seat_interface, 1, 0, name, c.seat_interface->name, 1u, nullptr);
}

void on_global_remove(void*, wl_proxy*, std::uint32_t) {}

void on_capabilities(void* data, wl_proxy*, std::uint32_t capabilities) {
    // Only the pointer bit counts: capabilities 3 gives true, and 2 gives false.
    static_cast<Probe*>(data)->pointer = (capabilities & kPointerCapability) != 0;
}

void on_seat_name(void*, wl_proxy*, const char*) {}

constexpr RegistryListener kRegistryListener{on_global, on_global_remove};
constexpr SeatListener kSeatListener{on_capabilities, on_seat_name};

}  // namespace

std::optional<bool> wayland_seat_has_pointer(void* display_handle) {
    Client c{};
    if (display_handle == nullptr || !load(c)) return std::nullopt;
    auto* display = static_cast<wl_display*>(display_handle);
    // The registry, the seat and their events go through a queue of their
    // own, so GLFW's queue is neither read nor dispatched here.
    wl_event_queue* queue = c.create_queue(display);
    if (queue == nullptr) return std::nullopt;
    // The wrapper makes the registry created through it belong to the private queue instead of the
    // display's default one.
    auto* wrapper = static_cast<wl_proxy*>(c.create_wrapper(display));
    Probe probe{.client = &c, .seat = nullptr, .pointer = std::nullopt};
    if (wrapper != nullptr) {
        c.set_queue(wrapper, queue);
        wl_proxy* registry =
            c.marshal_flags(wrapper, kGetRegistry, c.registry_interface, c.get_version(wrapper), 0, nullptr);
        if (registry != nullptr) {
            c.add_listener(
                registry, reinterpret_cast<void (**)(void)>(const_cast<RegistryListener*>(&kRegistryListener)), &probe);
            // The first round trip tells the globals, the second the seat's
            // capabilities.
            if (c.roundtrip_queue(display, queue) >= 0 && probe.seat != nullptr) {
                c.add_listener(probe.seat, reinterpret_cast<void (**)(void)>(const_cast<SeatListener*>(&kSeatListener)),
                               &probe);
                // A failed second round trip drops any partial answer, so the result is empty
                // rather than guessed.
                if (c.roundtrip_queue(display, queue) < 0) probe.pointer.reset();
            }
            // Proxies are destroyed before the wrapper and the queue they use.
            if (probe.seat != nullptr) c.destroy(probe.seat);
            c.destroy(registry);
        }
        c.destroy_wrapper(wrapper);
    }
    c.destroy_queue(queue);
    return probe.pointer;
}

}  // namespace trelmar
