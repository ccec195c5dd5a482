// ISpecifyPropertyPages: the control has no property pages.
#pragma once

#include <ocidl.h>

class PropertyPages : public ISpecifyPropertyPages {
public:
    STDMETHODIMP GetPages(CAUUID* pages) override {
        if (!pages) return E_POINTER;
        pages->cElems = 0;
        pages->pElems = nullptr;
        return S_OK;
    }

protected:
    ~PropertyPages() = default;
};
