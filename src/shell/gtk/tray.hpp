#pragma once

#include <functional>
#include <memory>
#include <string>

#include "shell/shell.hpp"

namespace shell::gtk {

// A StatusNotifierItem through libayatana-appindicator, which shows an XEmbed icon
// by itself where no watcher runs. An indicator has no left click and no tooltip:
// the tooltip becomes its title, and a middle click (the secondary activation) is
// reported as the icon's left click.
class GtkTrayIcon final : public TrayIcon {
  public:
    using IconEvent = std::function<void(const TrayIconEvent&)>;
    using MenuEvent = std::function<void(const std::string&)>;

    static Result<std::shared_ptr<GtkTrayIcon>> create(const TrayIconOptions& options,
                                                       IconEvent on_icon, MenuEvent on_menu);
    ~GtkTrayIcon() override;

    const std::string& id() const override { return id_; }
    Result<void> set_menu(const Menu& menu) override;
    Result<void> set_tooltip(const std::string& tooltip) override;
    Result<void> set_icon(const Image& icon) override;
    Result<void> set_visible(bool visible) override;

  private:
    struct Impl;
    GtkTrayIcon(std::string id, bool menu_on_left_click, IconEvent on_icon, MenuEvent on_menu);

    std::string id_;
    bool menu_on_left_click_;
    IconEvent on_icon_;
    MenuEvent on_menu_;
    std::unique_ptr<Impl> impl_;
};

// Checks that a menu can show the accelerator text ("Ctrl+Shift+D"); the text
// itself is kept as given.
Result<void> check_menu_accelerator(const std::string& accelerator);

}  // namespace shell::gtk
