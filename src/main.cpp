#include <string>
#include <vector>

#include "app/startup.hpp"
#include "shell/gtk/backend.hpp"

int main(int argc, char** argv) {
    shell::gtk::GtkBackend backend(std::vector<std::string>(argv, argv + argc));
    app::run(backend, shell::packed_pages());
}
