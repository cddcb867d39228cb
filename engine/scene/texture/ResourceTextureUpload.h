#pragma once
// The device side of the resource banks' texture records (engine/foundation/resources/ResourceTexture.h):
// a final record (an interface texture of a bank, a font's glyph page, the debug menu's texture) becomes a
// device texture on a bitmap with a texture handle, through TextureFromStream on the scene's GPU seam, once
// per record; the record keeps its texels as well. Releasing the record releases the handle and its bitmap.
//
// The renderer installs the uploader at start-up, once the display's device is the scene's, before any
// resource file loads; it removes it at shutdown, after the banks' textures are gone and before the device
// goes. Main thread only, like the resource banks.
struct SResourceTexture;

// The device texture of a record: true when the record has a texture handle (made now or before); false
// (logged) when its texels cannot be made into one, the record then keeping its texels only.
bool UploadResourceTextureToDevice(SResourceTexture* pRecord);
// The record's texture handle and bitmap go; its texels stay.
void ReleaseResourceTextureOnDevice(SResourceTexture* pRecord);

// SetResourceTextureUploader with the two above, and with none.
void InstallResourceTextureUploader();
void RemoveResourceTextureUploader();
