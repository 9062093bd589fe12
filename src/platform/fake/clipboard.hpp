#pragma once

// A CLIPBOARD selection in memory, for unit tests of the clipboard writer: it remembers
// every offer and what a paste would read, and another program can take it over.

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clipboard.hpp"

namespace platform::fake {

class FakeClipboard final : public Clipboard {
  public:
    base::Result<void> offer(ClipboardOffer offer) override {
        std::lock_guard lock(mutex_);
        offered.push_back(offer.id);
        last_id_ = offer.id;
        if (refuse_offer) return base::fail(base::AppError::other("selection refused"));
        held_ = std::move(offer);
        foreign_.clear();
        return {};
    }

    Reoffer reoffer(ClipboardOffer offer) override {
        std::lock_guard lock(mutex_);
        if (offer.id != last_id_) return Reoffer::Superseded;
        if (!held_ || held_->id != offer.id) return Reoffer::Lost;
        if (refuse_reoffer) return Reoffer::Failed;
        held_ = std::move(offer);
        return Reoffer::Done;
    }

    // Answers at once with `image_to_read`, or a failure while there is none; `reads`
    // counts the requests.
    void read_image(ImageRead done) override {
        std::optional<ClipboardImage> image;
        {
            std::lock_guard lock(mutex_);
            ++reads;
            image = image_to_read;
        }
        if (image) {
            done(std::move(*image));
        } else {
            done(base::fail(base::AppError::other("the clipboard holds no image")));
        }
    }

    // Another program copies something: our content is gone.
    void taken_by_other(std::string type, std::string text) {
        std::lock_guard lock(mutex_);
        held_.reset();
        foreign_ = {{std::move(type), std::move(text)}};
    }

    // The types a paste can choose from (what TARGETS would list).
    std::vector<std::string> types() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        if (held_) {
            out.push_back(held_->image_type);
            for (const auto& target : held_->targets) out.push_back(target.type);
        }
        for (const auto& [type, _] : foreign_) out.push_back(type);
        return out;
    }

    // What a paste of that type reads, or nothing.
    std::optional<std::string> read(const std::string& type) const {
        std::lock_guard lock(mutex_);
        for (const auto& [name, text] : foreign_) {
            if (name == type) return text;
        }
        if (!held_) return std::nullopt;
        auto text = [](const SharedBytes& bytes) {
            return std::string(bytes->begin(), bytes->end());
        };
        if (held_->image_type == type) return text(held_->image);
        for (const auto& target : held_->targets) {
            if (target.type == type) return text(target.bytes);
        }
        return std::nullopt;
    }

    std::optional<std::uint64_t> held_id() const {
        std::lock_guard lock(mutex_);
        return held_ ? std::optional(held_->id) : std::nullopt;
    }

    std::vector<std::uint64_t> offered;
    std::optional<ClipboardImage> image_to_read;
    int reads = 0;
    bool refuse_offer = false;
    bool refuse_reoffer = false;

  private:
    mutable std::mutex mutex_;
    std::uint64_t last_id_ = 0;
    std::optional<ClipboardOffer> held_;
    std::vector<std::pair<std::string, std::string>> foreign_;
};

}  // namespace platform::fake
