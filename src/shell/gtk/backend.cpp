/*
 * Opens GTK and turns a builder and a context into an application; build hands the app out only
 * after init has succeeded, so the caller gets either a ready app or an error.
 */
#include "shell/gtk/backend.hpp"

#include <gtk/gtk.h>

#include "shell/gtk/gtk_app.hpp"
#include "shell/gtk/http_client.hpp"

namespace shell::gtk {

Result<std::unique_ptr<RunningApp>> GtkBackend::build(Builder builder, Context context) {
    if (!gtk_init_check(nullptr, nullptr)) {
        return base::fail(base::AppError::other("cannot open the X display (is DISPLAY set?)"));
    }
    auto app = std::make_unique<GtkApp>(std::move(builder), std::move(context), argv_);
    QUILLORA_TRY(app->init());
    return std::unique_ptr<RunningApp>(std::move(app));
}

std::shared_ptr<HttpClient> GtkBackend::http_client() {
    return make_http_client();
}

}  // namespace shell::gtk
