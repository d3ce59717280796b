#include "mainwindow/user_auth_queue.h"

#include <algorithm>

#include "dialogs/basic_user_auth_form.h"

TUserAuthQueue::TUserAuthQueue(Gtk::Window& aOwner, std::function<void(TTBasicUserAuthForm*)> aOnFreed)
    : FOwner(aOwner), FOnFreed(std::move(aOnFreed)) {}

// Out of line: the dialog's type is complete only here.
TUserAuthQueue::~TUserAuthQueue() = default;

TTBasicUserAuthForm* TUserAuthQueue::Add(
    std::shared_ptr<TCoreWebView2BasicAuthenticationRequestedEventArgs> aArgs) {
  auto form = TTBasicUserAuthForm::Create(FOwner, std::move(aArgs));
  form->OnFree.connect(sigc::mem_fun(*this, &TUserAuthQueue::Free));
  FForms.push_back(form);
  FPending.push_back(form.get());
  return form.get();
}

void TUserAuthQueue::ShowNext() {
  if (FPending.empty()) return;
  TTBasicUserAuthForm* form = FPending.front();
  FPending.erase(FPending.begin());
  form->ShowModal();
}

void TUserAuthQueue::Free(TTBasicUserAuthForm* aForm) {
  if (FOnFreed) FOnFreed(aForm);
  std::erase(FPending, aForm);
  auto it = std::find_if(FForms.begin(), FForms.end(), [aForm](const auto& aOwned) { return aOwned.get() == aForm; });
  if (it == FForms.end()) return;
  // Out of the list before it goes: the dialog's destruction gives the engine
  // its answer, and what that runs may add or free dialogs.
  auto form = std::move(*it);
  FForms.erase(it);
}
