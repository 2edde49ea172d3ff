// Windows only: the background picture through the Windows Imaging Component.
#include "imagen_win.h"

#include <wincodec.h>

namespace {

// A COM interface, released however we leave.
template <typename Interface>
class Com
{
public:
    Com() = default;
    ~Com()
    {
        if (pointer_)
            pointer_->Release();
    }
    // A copy would hold the same pointer without a reference of its own, and both destructors
    // would release it.
    Com(const Com &) = delete;
    Com &operator=(const Com &) = delete;
    Interface *operator->() const { return pointer_; }
    Interface *get() const { return pointer_; }
    // For a creating call to fill, once per object: a second fill would overwrite the first
    // pointer without releasing it.
    Interface **put() { return &pointer_; }

private:
    Interface *pointer_ = nullptr;
};

} // namespace

// The picture passes through a chain: resource bytes, stream, decoder, first frame, scaler,
// converter, and at the end CopyPixels writes the result straight into the bitmap's own memory.
HBITMAP imagenEscalada(HINSTANCE instance, const wchar_t *resource, int width, int height)
{
    const HRSRC found = FindResourceW(instance, resource, MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    // Resource memory belongs to the loaded module, so there is nothing to free, and the stream
    // can read it in place.
    const HGLOBAL loaded = found ? LoadResource(instance, found) : nullptr;
    const void *bytes = loaded ? LockResource(loaded) : nullptr;
    // Sizes are refused here because the casts to UINT below would turn -1 into 4294967295.
    if (!bytes || width <= 0 || height <= 0)
        return nullptr;

    Com<IWICImagingFactory> factory;
    Com<IWICStream> stream;
    Com<IWICBitmapDecoder> decoder;
    Com<IWICBitmapFrameDecode> frame;
    Com<IWICBitmapScaler> scaler;
    Com<IWICFormatConverter> converter;
    // Each step uses what the one before it filled in. The first failure ends the chain, so no
    // null pointer is followed, and the wrappers release whatever had been made by then.
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void **>(factory.put())))
        || FAILED(factory->CreateStream(stream.put()))
        || FAILED(stream->InitializeFromMemory(static_cast<BYTE *>(const_cast<void *>(bytes)),
                                               SizeofResource(instance, found)))
        || FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                                   decoder.put()))
        || FAILED(decoder->GetFrame(0, frame.put()))
        // Scaled once here, smoothly, rather than stretched at every paint.
        || FAILED(factory->CreateBitmapScaler(scaler.put()))
        || FAILED(scaler->Initialize(frame.get(), static_cast<UINT>(width), static_cast<UINT>(height),
                                     WICBitmapInterpolationModeFant))
        || FAILED(factory->CreateFormatConverter(converter.put()))
        || FAILED(converter->Initialize(scaler.get(), GUID_WICPixelFormat32bppBGR, WICBitmapDitherTypeNone,
                                        nullptr, 0.0, WICBitmapPaletteTypeCustom)))
        return nullptr;

    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down, as WIC gives the rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *pixels = nullptr;
    // The section allocates the pixels and points `pixels` at them; they live as long as the
    // bitmap does.
    const HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (!bitmap)
        return nullptr;
    // Four bytes a pixel keep every row on the 4-byte boundary a DIB needs, with no padding: 300
    // pixels give 1200 bytes.
    const UINT stride = static_cast<UINT>(width) * 4;
    if (FAILED(converter->CopyPixels(nullptr, stride, stride * static_cast<UINT>(height), static_cast<BYTE *>(pixels)))) {
        // The bitmap has no wrapper to release it, so this failure must delete it by hand.
        DeleteObject(bitmap);
        return nullptr;
    }
    return bitmap;
}
