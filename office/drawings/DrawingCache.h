#pragma once
// The thinned drawings of the fields most recently looked at, so that a
// manager going back and forth between fields (or two people looking at the
// same one) does not have the server read and thin a million points again.
// Keyed by what makes an answer different: the field, its last upload, the
// tolerance asked for. Bounded by the bytes kept.
#include <cstddef>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace kv::office {

class DrawingCache {
public:
    explicit DrawingCache(std::size_t maxBytes)
        : maxBytes_(maxBytes)
    {
    }

    std::optional<std::string> find(const std::string& key)
    {
        std::lock_guard guard(lock_);
        const auto it = index_.find(key);
        if (it == index_.end())
            return std::nullopt;
        order_.splice(order_.begin(), order_, it->second); // now the newest
        return it->second->second;
    }

    void put(const std::string& key, const std::string& answer)
    {
        if (answer.size() > maxBytes_ / 4)
            return; // one answer may not push out every other
        std::lock_guard guard(lock_);
        if (const auto it = index_.find(key); it != index_.end()) {
            bytes_ -= it->second->second.size();
            order_.erase(it->second);
            index_.erase(it);
        }
        order_.emplace_front(key, answer);
        index_[key] = order_.begin();
        bytes_ += answer.size();
        while (bytes_ > maxBytes_ && !order_.empty()) {
            bytes_ -= order_.back().second.size();
            index_.erase(order_.back().first);
            order_.pop_back();
        }
    }

private:
    using Entry = std::pair<std::string, std::string>;
    std::mutex lock_;
    std::list<Entry> order_; // newest first
    std::map<std::string, std::list<Entry>::iterator> index_;
    std::size_t maxBytes_;
    std::size_t bytes_ = 0;
};

} // namespace kv::office
