// The login dialogs of one window. Each challenge gets a dialog of its own;
// overlapping challenges are shown one per posted message, in the order they
// came, and each dialog is freed once it has closed.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include <gtkmm/window.h>
#include <sigc++/trackable.h>

#include "engine/event_args.h"

class TTBasicUserAuthForm;

class TUserAuthQueue : public sigc::trackable {
 public:
  // aOnFreed runs once a dialog has closed, before it is destroyed: its
  // owner forgets any pointer to it there.
  TUserAuthQueue(Gtk::Window& aOwner, std::function<void(TTBasicUserAuthForm*)> aOnFreed);
  ~TUserAuthQueue();
  TUserAuthQueue(const TUserAuthQueue&) = delete;
  TUserAuthQueue& operator=(const TUserAuthQueue&) = delete;

  // A hidden dialog for the challenge, owned here and waiting its turn.
  TTBasicUserAuthForm* Add(std::shared_ptr<TCoreWebView2BasicAuthenticationRequestedEventArgs> aArgs);
  // Shows the oldest dialog not shown yet; nothing when none waits.
  void ShowNext();

 private:
  void Free(TTBasicUserAuthForm* aForm);

  Gtk::Window& FOwner;
  std::function<void(TTBasicUserAuthForm*)> FOnFreed;
  std::vector<std::shared_ptr<TTBasicUserAuthForm>> FForms;
  std::vector<TTBasicUserAuthForm*> FPending;
};
