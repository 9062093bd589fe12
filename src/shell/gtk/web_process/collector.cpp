// Loaded into the web process that runs our pages. The core asks it, once a capture or a pin
// is over, to collect the pages' garbage and give the freed memory back: an element the page
// dropped keeps its pixels and layout until a full collection, and the engine, which mostly
// collects young objects, may not run one for many captures.

#include <dlfcn.h>
#include <malloc.h>

#include <JavaScriptCore/JavaScript.h>
#include <webkit2/webkit-web-extension.h>

#include <cstring>

namespace {

constexpr const char* kCollect = "quillora.collect-garbage";

using Collect = void (*)(JSContextRef);

// The engine's synchronous full collection when it offers one (its test tools use it), else
// its public call, which only hastens the next collection.
Collect full_collection() {
    static const Collect collect = [] {
        void* found = dlsym(RTLD_DEFAULT, "JSSynchronousGarbageCollectForDebugging");
        return found != nullptr ? reinterpret_cast<Collect>(found) : &JSGarbageCollect;
    }();
    return collect;
}

gboolean on_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
    if (std::strcmp(webkit_user_message_get_name(message), kCollect) != 0) return FALSE;
    // All our pages share this process's script heap: one page's context reaches all of it.
    // The collection calls take the C API's context; the way there is marked old but kept.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    WebKitFrame* frame = webkit_web_page_get_main_frame(page);
    JSGlobalContextRef context =
        frame ? webkit_frame_get_javascript_global_context(frame) : nullptr;
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (context == nullptr) return TRUE;
    full_collection()(context);
    // What the collection freed mostly goes back to the C heap, which keeps it: a closed pin's
    // page left about 50 MiB there. Given back to the system now.
    malloc_trim(0);
    return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
