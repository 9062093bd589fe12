/*
 * Declares the GTK form of the shell's backend, which keeps the program's arguments so that an app
 * it builds can restart with them.
 */
#pragma once

#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace shell::gtk {

class GtkBackend final : public Backend {
  public:
    explicit GtkBackend(std::vector<std::string> argv) : argv_(std::move(argv)) {}
    Result<std::unique_ptr<RunningApp>> build(Builder builder, Context context) override;
    std::shared_ptr<HttpClient> http_client() override;

  private:
    std::vector<std::string> argv_;
};

}  // namespace shell::gtk
