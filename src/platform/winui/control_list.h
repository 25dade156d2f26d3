// Control lists: indexed lists of controls of one kind (txtProperty(2), chkProperty(5)).
//
// The element at the lower index exists from the start (the designed element); Load(index)
// creates more elements at run time, Unload(index) removes them again.
//
// Promises:
//  - Load copies the designed element's design properties into the new element (container,
//    position, captions, colours, font, style ...); the new element is hidden and takes the last
//    place in the form's tab order. Loading an index that exists raises 360; unloading the
//    designed element raises 362; addressing a missing element raises 340.
//  - The list's event slots receive the element's index and serve every element, including
//    elements loaded later; they replace the elements' own slots of the same events.
//  - Elements keep their addresses for their whole life (references stay valid until Unload).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/automation/error.h"
#include "platform/winui/control.h"
#include "platform/winui/types.h"

namespace kw {

template <class T>
class ControlList {
  public:
    ControlList(Container& container, std::string name, int designedIndex = 1)
        : name_(std::move(name)), designedIndex_(designedIndex) {
        auto element = std::make_unique<T>(container, name_, designedIndex_);
        Wire(*element, designedIndex_);
        elements_.emplace(designedIndex_, std::move(element));
    }
    ControlList(const ControlList&) = delete;
    ControlList& operator=(const ControlList&) = delete;

    T& operator()(int index) { return Element(index); }
    const T& operator()(int index) const { return Element(index); }

    bool Exists(int index) const { return elements_.count(index) != 0; }

    void Load(int index) {
        if (Exists(index)) {
            Raise(winerr::AlreadyLoaded, name_, "Object already loaded");
        }
        T& design = Element(designedIndex_);
        auto element = std::make_unique<T>(design.GetContainer(), name_, index);
        element->CopyFrom(design);
        element->SetVisible(false);
        Wire(*element, index);
        elements_.emplace(index, std::move(element));
    }

    void Unload(int index) {
        if (index == designedIndex_ && Exists(index)) {
            Raise(winerr::DesignTimeElement, name_, "Can't unload controls created at design time");
        }
        auto it = elements_.find(index);
        if (it == elements_.end()) MissingElement(index);
        elements_.erase(it);
    }

    int Count() const { return static_cast<int>(elements_.size()); }
    int LBound() const { return elements_.begin()->first; }
    int UBound() const { return elements_.rbegin()->first; }
    const std::string& Name() const { return name_; }

    // Calls fn(index, element) for every element in index order.
    template <class Fn>
    void ForEach(Fn&& fn) {
        for (auto& [index, element] : elements_) fn(index, *element);
    }

    // Events of every element, with the element's index.
    std::function<void(int index)> Click;
    std::function<void(int index)> DblClick;
    std::function<void(int index)> Change;
    std::function<void(int index)> GotFocus;
    std::function<void(int index)> LostFocus;
    std::function<void(int index, bool& cancel)> Validate;
    std::function<void(int index, int& keyCode, int shift)> KeyDown;
    std::function<void(int index, int& keyCode, int shift)> KeyUp;
    std::function<void(int index, int& keyAscii)> KeyPress;

  private:
    T& Element(int index) const {
        auto it = elements_.find(index);
        if (it == elements_.end()) MissingElement(index);
        return *it->second;
    }

    [[noreturn]] void MissingElement(int index) const {
        Raise(winerr::ElementMissing, name_,
              "Control array element '" + std::to_string(index) + "' doesn't exist");
    }

    // Points the element's slots at the list's slots. The lambdas read the list's slot when the
    // event comes, so slots assigned after loading still serve the element.
    void Wire(T& element, int index) {
        element.Click = [this, index] {
            if (Click) Click(index);
        };
        element.DblClick = [this, index] {
            if (DblClick) DblClick(index);
        };
        element.GotFocus = [this, index] {
            if (GotFocus) GotFocus(index);
        };
        element.LostFocus = [this, index] {
            if (LostFocus) LostFocus(index);
        };
        element.Validate = [this, index](bool& cancel) {
            if (Validate) Validate(index, cancel);
        };
        element.KeyDown = [this, index](int& keyCode, int shift) {
            if (KeyDown) KeyDown(index, keyCode, shift);
        };
        element.KeyUp = [this, index](int& keyCode, int shift) {
            if (KeyUp) KeyUp(index, keyCode, shift);
        };
        element.KeyPress = [this, index](int& keyAscii) {
            if (KeyPress) KeyPress(index, keyAscii);
        };
        if constexpr (requires { element.Change; }) {
            element.Change = [this, index] {
                if (Change) Change(index);
            };
        }
    }

    std::string name_;
    int designedIndex_;
    std::map<int, std::unique_ptr<T>> elements_;
};

}  // namespace kw
