/*
 * Fetches a page's markup, text, MHTML archive, snapshot or icon and reports each through an event
 * of the browser. The methods return at once: false means the request was not started and no event
 * follows, true that the work is under way. Most of them use GAsyncCall with three steps: one
 * starts the WebKit or GIO operation, one turns its result into a value, and one emits the event.
 * MHTML takes two such calls in a row, the second reading the stream the first one yields. The
 * snapshot and the icon share EncodeTexture.
 */
#include "engine/webkit/page/page_output.h"

#include <gdk/gdk.h>

#include "common/debug_log.h"
#include "engine/wv_browser.h"

namespace {

// The image bytes of a texture in the engine enum's format; empty on failure.
std::vector<std::uint8_t> EncodeTexture(GdkTexture* aTexture, bool aJpeg) {
  std::vector<std::uint8_t> out;
  if (!aJpeg) {
    g_autoptr(GBytes) png = gdk_texture_save_to_png_bytes(aTexture);
    if (!png) return out;
    gsize size = 0;
    auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(png, &size));
    // The bytes are copied out, because the GBytes that owns them is released on return.
    out.assign(data, data + size);
    return out;
  }
  g_autoptr(GdkPixbuf) pixbuf = gdk_pixbuf_get_from_texture(aTexture);
  gchar* buffer = nullptr;
  gsize size = 0;
  // The buffer is allocated by the call only when it succeeds, so it is freed inside this branch
  // alone. A texture that gives no pixbuf ends with the empty result.
  if (pixbuf && gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", nullptr, nullptr)) {
    out.assign(reinterpret_cast<std::uint8_t*>(buffer), reinterpret_cast<std::uint8_t*>(buffer) + size);
    g_free(buffer);
  }
  return out;
}

}  // namespace

// --- markup, text and MHTML ------------------------------------------------------------

bool TWebKitOutput::RetrieveScript(const char* aScript, bool aText) {
  if (!FHost.View()) return false;
  // The first step captures by reference, so it has to run before this method returns. The last
  // step runs later and therefore takes its own copy of aText.
  GAsyncCall(
      FHost.Cancellable(),
      [&](GCancellable* aCancellable, GAsyncReadyCallback aReady, gpointer aData) {
        // The length -1 says that the script ends at its null character. The null world name runs
        // it in the page's own script world.
        webkit_web_view_evaluate_javascript(FHost.View(), aScript, -1, nullptr, nullptr, aCancellable, aReady, aData);
      },
      [](GObject* aView, GAsyncResult* aResult, GError** aError) {
        return GRef<JSCValue>::Adopt(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(aView), aResult, aError));
      },
      [this, aText](GRef<JSCValue> aValue, const GErrorHolder&) {
        // A script that threw completes nothing.
        if (!aValue) return;
        std::string text;
        // A result that is no string, such as null or undefined, leaves the text empty and is
        // reported as a failure instead of as the word "undefined".
        if (jsc_value_is_string(aValue.get())) {
          g_autofree char* s = jsc_value_to_string(aValue.get());
          text = s ? s : "";
        }
        auto& event = aText ? FHost.Browser().OnRetrieveTextCompleted : FHost.Browser().OnRetrieveHTMLCompleted;
        // An empty string counts as failure too, so a page without any text reports false.
        event.emit(!text.empty(), text);
      });
  return true;
}

bool TWebKitOutput::RetrieveMHTML() {
  if (!FHost.View()) return false;
  GAsyncCall(
      FHost.Cancellable(),
      [&](GCancellable* aCancellable, GAsyncReadyCallback aReady, gpointer aData) {
        webkit_web_view_save(FHost.View(), WEBKIT_SAVE_MODE_MHTML, aCancellable, aReady, aData);
      },
      [](GObject* aView, GAsyncResult* aResult, GError** aError) {
        return GRef<GInputStream>::Adopt(webkit_web_view_save_finish(WEBKIT_WEB_VIEW(aView), aResult, aError));
      },
      [this](GRef<GInputStream> aInput, const GErrorHolder& aError) {
        // A stream means only that the archive can be read, so no event is sent yet: SpliceMHTML
        // reports the outcome. Without a stream the failure is reported here.
        if (aInput) return SpliceMHTML(std::move(aInput));
        QuilletDebugOutput(std::string("MHTML: ") + aError.message());
        FHost.Browser().OnRetrieveMHTMLCompleted.emit(false, "");
      });
  return true;
}

// The engine hands the archive over as a stream; it is read whole into memory.
void TWebKitOutput::SpliceMHTML(GRef<GInputStream> aInput) {
  // This local reference ends when the method returns, while the copying goes on. The asynchronous
  // operation keeps its own references to both streams until it is done.
  auto buffer = GRef<GOutputStream>::Adopt(g_memory_output_stream_new_resizable());
  GAsyncCall(
      FHost.Cancellable(),
      [&](GCancellable* aCancellable, GAsyncReadyCallback aReady, gpointer aData) {
        g_output_stream_splice_async(
            buffer.get(), aInput.get(),
            GOutputStreamSpliceFlags(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE | G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
            G_PRIORITY_DEFAULT, aCancellable, aReady, aData);
      },
      [](GObject* aBuffer, GAsyncResult* aResult, GError** aError) {
        std::optional<std::string> data;
        // A negative count means failure and leaves the value unset. Zero bytes is a success here
        // and yields an empty string, which the last step tells apart from an error.
        if (g_output_stream_splice_finish(G_OUTPUT_STREAM(aBuffer), aResult, aError) >= 0) {
          auto* memory = G_MEMORY_OUTPUT_STREAM(aBuffer);
          // Copied while the buffer still exists, and by the size of the data written, which can
          // be less than the memory set aside for it.
          data.emplace(static_cast<const char*>(g_memory_output_stream_get_data(memory)),
                       g_memory_output_stream_get_data_size(memory));
        }
        return data;
      },
      [this](std::optional<std::string> aData, const GErrorHolder& aError) {
        if (!aData) QuilletDebugOutput(std::string("MHTML: ") + aError.message());
        // An empty archive is reported as a failure as well, though without a debug line, since
        // there is no error to quote.
        const bool ok = aData && !aData->empty();
        FHost.Browser().OnRetrieveMHTMLCompleted.emit(ok, aData ? *aData : std::string());
      });
}

// --- snapshot and favicon -----------------------------------------------------------------

bool TWebKitOutput::CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT aFormat, IStreamPtr aStream) {
  // Checked before the stream is moved into the call; a refused request writes nothing to it.
  if (!FHost.View() || !aStream) return false;
  if (aFormat != COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_PNG && aFormat != COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_JPEG)
    return false;
  const bool jpeg = aFormat == COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_JPEG;
  // The stream is written whether or not the browser still lives, and let go
  // of (closing a file under it) before the window hears of the outcome.
  GAsyncCall(
      FHost.Cancellable(),
      [&](GCancellable* aCancellable, GAsyncReadyCallback aReady, gpointer aData) {
        webkit_web_view_get_snapshot(FHost.View(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                                     aCancellable, aReady, aData);
      },
      [stream = std::move(aStream), jpeg](GObject* aView, GAsyncResult* aResult, GError** aError) mutable {
        auto texture =
            GRef<GdkTexture>::Adopt(webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(aView), aResult, aError));
        // Failure is the starting value, and only a completed write changes it. A missing texture,
        // an empty encoding and a write that throws therefore all report E_FAIL.
        HRESULT result = E_FAIL;
        if (texture) {
          std::vector<std::uint8_t> image = EncodeTexture(texture.get(), jpeg);
          try {
            // Write is given its length as a signed 32-bit number, so an image above 2147483647
            // bytes is refused before the cast could turn the length negative.
            if (!image.empty() && image.size() <= static_cast<std::size_t>(INT32_MAX)) {
              stream->Write(image.data(), static_cast<std::int32_t>(image.size()));
              result = S_OK;
            }
          } catch (const std::exception& e) {
            // Caught here because an exception must not travel on through the C code that called
            // back.
            QuilletDebugOutput(std::string("Snapshot: ") + e.what());
          }
        } else {
          QuilletDebugOutput(std::string("Snapshot: ") + (*aError ? (*aError)->message : ""));
        }
        stream.reset();
        return result;
      },
      [this](HRESULT aResult, const GErrorHolder&) { FHost.Browser().OnCapturePreviewCompleted.emit(aResult); });
  return true;
}

bool TWebKitOutput::GetFavicon(COREWEBVIEW2_FAVICON_IMAGE_FORMAT aFormat) {
  if (!FHost.View()) return false;
  if (aFormat != COREWEBVIEW2_FAVICON_IMAGE_FORMAT_PNG && aFormat != COREWEBVIEW2_FAVICON_IMAGE_FORMAT_JPEG)
    return false;
  const bool jpeg = aFormat == COREWEBVIEW2_FAVICON_IMAGE_FORMAT_JPEG;
  // The icon is at hand already; it is reported from the main loop as the
  // engine's answer would be.
  FSources.Post(
      [this, jpeg] {
        // The view owns the icon, so it is not released here. It is asked for when the posted work
        // runs, so it is the icon of that moment and not of the call.
        GdkTexture* icon = webkit_web_view_get_favicon(FHost.View());
        if (!icon) {
          // A page without an icon is no error: the event says S_OK with an empty stream.
          FHost.Browser().OnGetFaviconCompleted.emit(S_OK, std::make_shared<TMemoryStream>());
          return;
        }
        std::vector<std::uint8_t> image = EncodeTexture(icon, jpeg);
        if (image.empty()) {
          // Here the stream is null, unlike the empty one above, so a handler has to look at the
          // result before it reads.
          FHost.Browser().OnGetFaviconCompleted.emit(E_FAIL, nullptr);
          return;
        }
        FHost.Browser().OnGetFaviconCompleted.emit(S_OK, std::make_shared<TMemoryStream>(std::move(image)));
      },
      0, G_PRIORITY_DEFAULT_IDLE);
  return true;
}
