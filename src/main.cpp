#include <string>
#include <vector>

#include "app/startup.hpp"
#include "platform/x11/services.hpp"
#include "shell/gtk/backend.hpp"

int main(int argc, char** argv) {
    // The platform's display connection opens before the toolkit's.
    auto services = platform::x11::make_services();
    shell::gtk::GtkBackend backend(std::vector<std::string>(argv, argv + argc));
    app::run(backend, std::move(services), shell::packed_pages());
}
