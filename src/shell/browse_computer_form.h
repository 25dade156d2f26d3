// FBrowseComputer: the computer browser's dialog. An instruction, the list of computers found on
// the network, a name box in which a name can also be typed, OK and Cancel. KOR_BrowseComputer
// shows it; its controls are public for the window tests.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "platform/winui/common_controls.h"
#include "platform/winui/controls.h"
#include "platform/winui/form.h"
#include "shell/computer_list.h"

namespace kor {

class FBrowseComputer : public kw::Form {
  public:
    explicit FBrowseComputer(const std::string& title);
    ~FBrowseComputer() override;

    // Shows the dialog modally (listing computers meanwhile) and gives the chosen name, or "" when
    // cancelled.
    std::string Choose(kw::Form* owner);

    // Adds a computer to the list unless it is there already.
    void AddComputer(const std::string& computer);

    kw::Label lblInstruction;
    kw::Label lblComputers;
    kw::ListView lstComputers;
    kw::Label lblName;
    kw::TextBox txtName;
    kw::CommandButton cmdOK;
    kw::CommandButton cmdCancel;

  private:
    std::unique_ptr<ComputerListSource> source_;
    std::set<std::string> listed_;
    std::string result_;
    bool focusedOnce_ = false;
};

}  // namespace kor
