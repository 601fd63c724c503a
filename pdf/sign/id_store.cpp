/*
 * Keeps ID items in one vector for the life of the store object; get, put and remove find an item
 * through the same linear search by account, so an account occurs at most once.
 */
#include "pdf/sign/id_store.h"

#include <algorithm>
#include <utility>

namespace pdfsig {

namespace {

class MemoryIdStore final : public IdStore {
public:
    IdStoreStatus list(std::vector<std::string>& accounts, std::string&) override
    {
        accounts.clear();
        for (const auto& item : items_)
            accounts.push_back(item.account);
        return IdStoreStatus::ok;
    }
    IdStoreStatus get(const std::string& account, std::string& secret, std::string&) override
    {
        // On a miss, secret keeps whatever the caller had in it.
        auto it = find(account);
        if (it == items_.end())
            return IdStoreStatus::not_found;
        secret = it->secret;
        return IdStoreStatus::ok;
    }
    IdStoreStatus put(const std::string& account, const std::string& label, const std::string& secret,
                      std::string&) override
    {
        // A replacement is written into the existing slot, so an updated ID keeps its place in
        // list order; a new account goes to the end.
        auto it = find(account);
        if (it == items_.end())
            items_.push_back({account, label, secret});
        else
            *it = {account, label, secret};
        return IdStoreStatus::ok;
    }
    IdStoreStatus remove(const std::string& account, std::string&) override
    {
        auto it = find(account);
        if (it == items_.end())
            return IdStoreStatus::not_found;
        // Later items move up, so the rest keep their order.
        items_.erase(it);
        return IdStoreStatus::ok;
    }

private:
    struct Item {
        std::string account, label, secret;
    };
    std::vector<Item>::iterator find(const std::string& account)
    {
        return std::find_if(items_.begin(), items_.end(), [&](const Item& i) { return i.account == account; });
    }
    std::vector<Item> items_;
};

}  // namespace

std::unique_ptr<IdStore> make_memory_id_store() { return std::make_unique<MemoryIdStore>(); }

}  // namespace pdfsig
