/*
 * Shows the certificates of the browser's current page and lets the user trust a refused one,
 * forget the trusted ones or save the chain as PEM. Refresh copies the page's state into FShown,
 * and ShowPage rebuilds the content from that copy; the click handlers then act on FShown, so they
 * concern what the user sees. Trusting takes two steps: TrustClick only asks, and
 * ConfirmTrustClick stores the exception and loads the page again. FNotes and FFields repeat the
 * displayed texts for Notes and Field. The constructor fills in no certificate, so the content
 * stays empty until Refresh runs.
 */
#include "dialogs/certificate_frm.h"

#include <ctime>

#include <gtkmm/grid.h>
#include <gtkmm/frame.h>
#include <gtkmm/scrolledwindow.h>

#include "common/text_file.h"

namespace {

// The separator goes in only once there is text, so {"a", "b"} with ", " gives "a, b", and empty
// parts at the start leave no stray separator.
std::string Joined(const std::vector<std::string>& aParts, const char* aSeparator) {
  std::string text;
  for (const auto& part : aParts) {
    if (!text.empty()) text += aSeparator;
    text += part;
  }
  return text;
}

std::string WithWords(std::string aTime, const std::string& aWords) {
  return aWords.empty() ? aTime : aTime + " (" + aWords + ")";
}

}  // namespace

TCertificateFrm::TCertificateFrm(TWVBrowser& aBrowser, TToolkitServices& aServices, TSaveDialog& aSaveDialog)
    : TToolWindow(&aServices), FBrowser(aBrowser), FServices(aServices), FSaveDialog(aSaveDialog) {
  set_title("Certificate");
  set_default_size(640, 560);
  Build();
  // A page that changes while the window is open is shown as it is now. The
  // browser outlives the window: these go with it.
  Track(FBrowser.OnNavigationCompleted.connect([this](const TCoreWebView2NavigationCompletedEventArgs&) {
    // A hidden window skips the update and keeps its old copy, so it needs a Refresh when it is
    // shown again.
    if (get_visible()) Refresh();
  }));
  Track(FBrowser.OnServerCertificateErrorDetected.connect(
      [this](TCoreWebView2ServerCertificateErrorDetectedEventArgs& a) {
        // An error on something other than the page itself does not change what this window shows,
        // so it causes no rebuild.
        if (a.IsPage() && get_visible()) Refresh();
      }));
}

// Lays out the fixed parts once; FContent stays empty here and is refilled by ShowPage. The member
// widgets belong to this object, the make_managed ones to the container they are put in.
void TCertificateFrm::Build() {
  FRoot.set_margin(10);
  FRoot.set_spacing(8);
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_vexpand(true);
  scroller->set_has_frame(true);
  FContent.set_spacing(6);
  FContent.set_margin(8);
  scroller->set_child(FContent);
  FRoot.append(*scroller);

  FWarning.set_wrap(true);
  FWarning.set_xalign(0);
  FWarning.add_css_class("warning");
  FTrustRow.set_spacing(12);
  FTrustRow.append(FTrust);
  FTrustRow.append(FRemember);
  FConfirmText.set_wrap(true);
  FConfirmText.set_xalign(0);
  FConfirmText.set_hexpand(true);
  FConfirmRow.set_spacing(8);
  FConfirmRow.append(FConfirmText);
  FConfirmRow.append(FConfirm);
  FConfirmRow.append(FCancel);
  // The visibility of this row is itself the state "a confirmation is open", which
  // ConfirmationShown reads; there is no separate flag. It must therefore start hidden.
  FConfirmRow.set_visible(false);
  FTrustBox.set_spacing(6);
  FTrustBox.append(FWarning);
  FTrustBox.append(FTrustRow);
  FTrustBox.append(FConfirmRow);
  FRoot.append(FTrustBox);

  FResult.set_xalign(0);
  FResult.set_wrap(true);
  FRoot.append(FResult);

  FButtons.set_spacing(8);
  FButtons.append(FSave);
  FButtons.append(FWholeChain);
  FButtons.append(FForget);
  // An empty box that takes the spare width, which pushes the close button to the far end of the
  // row.
  auto* gap = Gtk::make_managed<Gtk::Box>();
  gap->set_hexpand(true);
  FButtons.append(*gap);
  FButtons.append(FClose);
  FRoot.append(FButtons);
  set_child(FRoot);

  FTrust.signal_clicked().connect(sigc::mem_fun(*this, &TCertificateFrm::TrustClick));
  FConfirm.signal_clicked().connect(sigc::mem_fun(*this, &TCertificateFrm::ConfirmTrustClick));
  FCancel.signal_clicked().connect(sigc::mem_fun(*this, &TCertificateFrm::CancelTrustClick));
  FSave.signal_clicked().connect(sigc::mem_fun(*this, &TCertificateFrm::SaveChainClick));
  FForget.signal_clicked().connect(sigc::mem_fun(*this, &TCertificateFrm::ForgetClick));
  FClose.signal_clicked().connect([this] { close(); });

  // Closing the window with a confirmation open is its cancellation.
  signal_hide().connect([this] { CancelTrustClick(); });
}

// A browser without a certificates object gives a default TPageCertificate instead of a stale one.
// The result text is cleared too, so "Loading the page again..." lasts until the completed
// navigation refreshes the window.
void TCertificateFrm::Refresh() {
  TPageCertificates* certificates = FBrowser.Certificates();
  FShown = certificates ? certificates->PageCertificate() : TPageCertificate{};
  FResult.set_text("");
  ShowPage();
}

// The text goes both to FNotes and to a label, so that Notes() returns what is on screen, in the
// same order. A null aCssClass means a plain note.
void TCertificateFrm::AddNote(const std::string& aText, const char* aCssClass) {
  FNotes.push_back(aText);
  auto* label = Gtk::make_managed<Gtk::Label>(aText);
  label->set_xalign(0);
  label->set_wrap(true);
  label->set_selectable(true);
  if (aCssClass) label->add_css_class(aCssClass);
  FContent.append(*label);
}

// Rebuilds everything from FShown. FNotes and FFields are emptied together with the widgets, or
// they would still describe the previous page.
void TCertificateFrm::ShowPage() {
  while (Gtk::Widget* child = FContent.get_first_child()) FContent.remove(*child);
  FNotes.clear();
  FFields.clear();
  using TState = TPageCertificate::TState;
  const auto problems = CertificateProblemTexts(FShown.Problems);
  switch (FShown.State) {
    case TState::None:
      AddNote("No page loaded from the network is shown.");
      break;
    case TState::NotSecure:
      AddNote("This page was not loaded over a secure connection.");
      break;
    case TState::Secure:
      // A page can be loaded although its certificate has problems, for instance through an
      // exception; they are then listed as warnings, not as a refusal.
      if (problems.empty()) {
        AddNote("Secure connection to " + FShown.Host + ".");
      } else {
        AddNote("Connection to " + FShown.Host + " with a certificate that failed the check:", "warning");
        for (const auto& problem : problems) AddNote(problem, "warning");
        if (FShown.TrustedByException) AddNote("Trusted by your exception");
      }
      break;
    case TState::Failed:
      AddNote("Refused: the certificate of " + FShown.Host + " failed the check.", "error");
      for (const auto& problem : problems) AddNote(problem, "error");
      // An exception exists for this host but names another fingerprint, so both are shown for
      // comparison. The chain is checked because front() needs a certificate.
      if (!FShown.ExceptionSha256.empty() && !FShown.Chain.empty()) {
        AddNote("Your exception for " + FShown.Host + " trusts another certificate:", "error");
        AddNote("Trusted SHA-256: " + FShown.ExceptionSha256);
        AddNote("Presented SHA-256: " + FShown.Chain.front().Sha256);
      }
      break;
  }
  // The page's own certificate comes first, its issuers after it. The index chooses the frame's
  // title and is also the one Field expects.
  for (std::size_t i = 0; i < FShown.Chain.size(); ++i) AddCertificate(FShown.Chain[i], i);

  const bool offer = TrustOffered();
  FTrustBox.set_visible(offer);
  FConfirmRow.set_visible(false);
  // The choice to remember is not carried over from one shown certificate to the next.
  FRemember.set_active(false);
  if (offer) {
    FTrust.set_label(TrustCaption());
    FWarning.set_text("Warning: " + FShown.Host + " could not prove who it is. " + Joined(problems, " ") +
                      " Trusting this certificate lets anyone who holds it pose as " + FShown.Host +
                      ", and read and change what you exchange with it. Trust it only if you know it is "
                      "the right one (compare its SHA-256 fingerprint).");
  }
  const bool hasChain = !FShown.Chain.empty();
  FSave.set_sensitive(hasChain);
  // Saving the whole chain differs from saving the page's certificate only when there is at least
  // one issuer.
  FWholeChain.set_sensitive(FShown.Chain.size() > 1);
}

void TCertificateFrm::AddCertificate(const TCertificateInfo& aInfo, std::size_t aIndex) {
  // The words are attached only to the date they concern: "expired" to the end, "not yet valid" to
  // the start. The comparisons below rely on the exact texts of CertificateValidityWords.
  const std::string words = CertificateValidityWords(aInfo, static_cast<std::int64_t>(std::time(nullptr)));
  std::vector<std::pair<std::string, std::string>> fields = {
      {"Subject", aInfo.Subject},
      {"Issuer", aInfo.Issuer},
      {"Serial number", aInfo.SerialNumber},
      {"Valid from", WithWords(FormatLocalDateTime(aInfo.NotBefore), words == "not yet valid" ? words : "")},
      {"Valid until", WithWords(FormatLocalDateTime(aInfo.NotAfter), words == "expired" ? words : "")},
      {"DNS names", Joined(aInfo.DnsNames, ", ")},
      {"IP addresses", Joined(aInfo.IpAddresses, ", ")},
      {"SHA-256 fingerprint", aInfo.Sha256},
      {"SHA-1 fingerprint", aInfo.Sha1},
  };
  const std::string title = aIndex == 0 ? "Certificate of " + (FShown.Host.empty() ? "the page" : FShown.Host)
                                        : "Issuer certificate " + std::to_string(aIndex);
  auto* frame = Gtk::make_managed<Gtk::Frame>(title);
  auto* grid = Gtk::make_managed<Gtk::Grid>();
  grid->set_row_spacing(4);
  grid->set_column_spacing(12);
  grid->set_margin(8);
  int row = 0;
  for (const auto& [caption, value] : fields) {
    auto* name = Gtk::make_managed<Gtk::Label>(caption);
    name->set_xalign(0);
    name->set_valign(Gtk::Align::START);
    // "(none)" is for display only; the stored field stays empty, and Field returns "" for it.
    auto* text = Gtk::make_managed<Gtk::Label>(value.empty() ? "(none)" : value);
    text->set_xalign(0);
    text->set_wrap(true);
    // Fingerprints and long names may have no spaces to break at, so wrapping inside a word is
    // allowed.
    text->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    text->set_selectable(true);
    text->set_hexpand(true);
    grid->attach(*name, 0, row);
    grid->attach(*text, 1, row);
    ++row;
  }
  frame->set_child(*grid);
  FContent.append(*frame);
  // Moved only after the loop has read the fields. One entry is added per certificate, which keeps
  // the positions equal to those in the chain.
  FFields.push_back(std::move(fields));
}

std::vector<std::string> TCertificateFrm::Notes() const { return FNotes; }

// An index past the chain, an unknown caption and an empty value all give "", so the caller cannot
// tell them apart.
std::string TCertificateFrm::Field(std::size_t aCertificate, const std::string& aCaption) const {
  if (aCertificate >= FFields.size()) return "";
  for (const auto& [caption, value] : FFields[aCertificate])
    if (caption == aCaption) return value;
  return "";
}

// The guard for both trust steps: a chain is needed because they read its front(), and a host
// because the exception is stored for it. A page that did load is not offered, even with problems.
bool TCertificateFrm::TrustOffered() const {
  return FShown.State == TPageCertificate::TState::Failed && !FShown.Chain.empty() && !FShown.Host.empty();
}

std::string TCertificateFrm::TrustCaption() const { return "Trust this certificate for " + FShown.Host; }

void TCertificateFrm::TrustClick() {
  if (!TrustOffered()) return;
  FConfirmText.set_text("Trust the certificate with SHA-256 " + FShown.Chain.front().Sha256 + " for " + FShown.Host +
                        (FRemember.get_active() ? ", also in later runs?" : " in this run?"));
  FConfirmRow.set_visible(true);
  FTrust.set_sensitive(false);
}

bool TCertificateFrm::ConfirmationShown() const { return FConfirmRow.get_visible(); }

// Used by the cancel button, by hiding the window and by ConfirmTrustClick. It does no harm when
// no confirmation is open.
void TCertificateFrm::CancelTrustClick() {
  FConfirmRow.set_visible(false);
  FTrust.set_sensitive(true);
}

void TCertificateFrm::ConfirmTrustClick() {
  // Checked again because the page may have changed since the question was asked. This must come
  // before CancelTrustClick, which hides the row that ConfirmationShown looks at.
  if (!ConfirmationShown() || !TrustOffered()) return;
  CancelTrustClick();
  // A copy, because a Refresh set off by the calls below would overwrite FShown while its host and
  // address are still in use.
  const TPageCertificate page = FShown;
  TPageCertificates* certificates = FBrowser.Certificates();
  // Only the fingerprint of the page's own certificate is trusted, and only for this host; the
  // issuers in the chain gain nothing.
  if (!certificates || !certificates->Trust(page.Host, page.Chain.front().Sha256, FRemember.get_active())) {
    FResult.set_text(FRemember.get_active()
                         ? "The certificate could not be trusted, or the exception could not be kept in the profile."
                         : "The certificate could not be trusted.");
    return;
  }
  FResult.set_text("Trusted for " + page.Host + ". Loading the page again...");
  // The refused load is not resumed, so the page has to be requested anew for the exception to
  // take effect.
  FBrowser.Navigate(page.Uri);
}

bool TCertificateFrm::Remember() const { return FRemember.get_active(); }
void TCertificateFrm::SetRemember(bool aRemember) { FRemember.set_active(aRemember); }

void TCertificateFrm::ForgetClick() {
  if (TPageCertificates* certificates = FBrowser.Certificates(); certificates && certificates->Forget())
    // The engine keeps what it allowed for the rest of its session.
    FResult.set_text("Trusted certificates forgotten. Hosts already opened through them in this run stay trusted "
                     "until Quillet is restarted.");
  else
    FResult.set_text("The trusted certificates could not be forgotten.");
}

// The PEM text is made before the dialog opens and captured by value, so a page change in the
// meantime does not alter what is saved. An empty text opens no dialog.
void TCertificateFrm::SaveClick(bool aWholeChain) {
  const std::string pem = CertificatePem(FShown, aWholeChain);
  if (pem.empty()) return;
  FSaveDialog.Filter = "PEM certificates (*.pem)|*.pem";
  FSaveDialog.DefaultExt = "pem";
  FSaveDialog.Execute([this, pem](bool aAccepted) {
    if (!aAccepted || FSaveDialog.FileName.empty()) return;
    try {
      // A failed write is reported here, so that the exception does not leave the dialog's
      // callback.
      TextFile::SaveBytes(FSaveDialog.FileName, pem);
      FResult.set_text("Saved to " + FSaveDialog.FileName + ".");
    } catch (const std::exception& e) {
      ShowSaveError(std::string("The certificate could not be saved: ") + e.what());
    }
  });
}
