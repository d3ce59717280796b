// What a page asks of the user through the window: its script dialogs
// (alert, confirm, prompt) and leave to download files it starts by itself.
// The window keeps the shared question while it shows it and answers it
// once; a question the window lets go of unanswered is answered no (Cancel,
// or refused). The engine may take a question back first (the user is
// leaving the page): Withdrawn is raised and the window takes its dialog
// down.
#pragma once
#include <cstddef>
#include <string>

#include <sigc++/sigc++.h>

#include "engine/live_objects.h"

enum class TScriptDialogKind { Alert, Confirm, Prompt };

class TScriptDialogQuestion : public TLiveObjects<TScriptDialogQuestion> {
 public:
  virtual ~TScriptDialogQuestion() = default;
  virtual TScriptDialogKind Kind() const = 0;
  // The address of the page that asks.
  virtual std::string Uri() const = 0;
  virtual std::string Message() const = 0;
  // The prompt's starting text.
  virtual std::string DefaultText() const = 0;
  // From the page's second dialog on, the window offers to stop its further
  // dialogs until the page is left.
  virtual bool OffersToStopDialogs() const = 0;
  // OK (aText is the prompt's answer) or Cancel; with aStopDialogs the page's
  // next dialogs are answered Cancel at once, unseen, until it is left.
  virtual void Answer(bool aOk, const std::string& aText, bool aStopDialogs) = 0;
  virtual bool Answered() const = 0;
  sigc::signal<void()> Withdrawn;
};

// A page started downloads with no click or key of the user's: they wait for
// this answer, which holds for the page until it is left.
class TDownloadsQuestion : public TLiveObjects<TDownloadsQuestion> {
 public:
  virtual ~TDownloadsQuestion() = default;
  virtual std::string Uri() const = 0;
  // Downloads waiting for the answer; CountChanged follows each change.
  virtual std::size_t Count() const = 0;
  virtual void Answer(bool aAllow) = 0;
  virtual bool Answered() const = 0;
  sigc::signal<void()> CountChanged;
  sigc::signal<void()> Withdrawn;
};
