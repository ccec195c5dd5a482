// A snapshot enumerator (IEnumConnectionPoints, IEnumConnections): it copies and holds the
// items it was given, keeps their owner alive, and holds a module lock while it lives.
#pragma once

#include <ocidl.h>

#include <new>
#include <vector>

#include "control/com_ptr.h"
#include "control/module_lock.h"

// These overloads let the template count references on both kinds of item alike; a CONNECTDATA
// holds a raw pointer that does no counting itself.
inline void AddRefItem(IConnectionPoint* item) { item->AddRef(); }
inline void ReleaseItem(IConnectionPoint* item) { item->Release(); }
inline void AddRefItem(const CONNECTDATA& item) { item.pUnk->AddRef(); }
inline void ReleaseItem(const CONNECTDATA& item) { item.pUnk->Release(); }

template <class Enum, class Item, const IID* Iid>
class ComEnumerator final : public Enum {
public:
    // The new object starts with one reference, which passes to the caller; when allocation fails,
    // *out is null.
    static HRESULT Create(IUnknown* owner, const std::vector<Item>& items, size_t position, Enum** out) {
        if (!out) return E_POINTER;
        *out = new (std::nothrow) ComEnumerator(owner, items, position);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, *Iid)) {
            *out = static_cast<Enum*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
    STDMETHODIMP_(ULONG) Release() override {
        LONG left = InterlockedDecrement(&refs_);
        if (left == 0) delete this;
        return left;
    }

    STDMETHODIMP Next(ULONG wanted, Item* out, ULONG* fetched) override {
        // Only a request for at most one item may omit fetched, because S_OK or S_FALSE then
        // already tells the count.
        if (!out || (wanted > 1 && !fetched)) return E_POINTER;
        ULONG given = 0;
        // position_ moves with given, so the next call goes on from there. With three items and
        // position 2, Next(2) delivers one, sets fetched to 1 and returns S_FALSE.
        for (; given < wanted && position_ < items_.size(); ++given, ++position_) {
            out[given] = items_[position_];
            AddRefItem(out[given]);
        }
        if (fetched) *fetched = given;
        return given == wanted ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override {
        size_t left = items_.size() - position_;
        // Stops at the end: with three items and position 1, Skip(5) moves by 2 and returns
        // S_FALSE.
        position_ += count < left ? count : left;
        return count <= left ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override {
        position_ = 0;
        return S_OK;
    }
    // The copy starts at the current position, holds its own references and then moves
    // independently.
    STDMETHODIMP Clone(Enum** out) override { return Create(owner_.Get(), items_, position_, out); }

private:
    ComEnumerator(IUnknown* owner, const std::vector<Item>& items, size_t position)
        : owner_(owner), items_(items), position_(position) {
        for (const Item& item : items_) AddRefItem(item);
        LockModule();
    }
    ~ComEnumerator() {
        // This runs before owner_ is destroyed, so the owner still lives while its items are
        // released; a connection point forwards Release to its container.
        for (const Item& item : items_) ReleaseItem(item);
        UnlockModule();
    }

    LONG refs_ = 1;
    ComPtr<IUnknown> owner_;
    std::vector<Item> items_;
    size_t position_;
};

using ConnectionPointEnumerator = ComEnumerator<IEnumConnectionPoints, IConnectionPoint*, &IID_IEnumConnectionPoints>;
using ConnectionEnumerator = ComEnumerator<IEnumConnections, CONNECTDATA, &IID_IEnumConnections>;
