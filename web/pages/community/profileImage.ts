// The profile picture as it is sent: the centred square of the chosen picture at 400 by 400 pixels,
// a JPEG near 200 KiB, made in the window before the upload.

export const ProfileImageConfig = {
  maxDimension: 400,
  targetSizeKB: 200,
  maxUploadSizeMB: 10,
  minQuality: 0.6,
  maxQuality: 0.9,
  outputFormat: 'image/jpeg',
} as const;

const ACCEPTED_TYPES = ['image/jpeg', 'image/png', 'image/webp'];
const QUALITY_STEP = 0.05;
const MAX_ENCODINGS = 5;

export type ImageCheck = { valid: true } | { valid: false; message: string };

export function validateProfileImage(file: Blob): ImageCheck {
  if (!ACCEPTED_TYPES.includes(file.type)) return { valid: false, message: 'Only JPEG, PNG, and WebP images are allowed' };
  const limit = ProfileImageConfig.maxUploadSizeMB * 1024 * 1024;
  if (file.size > limit)
    return { valid: false, message: `File too large. Maximum size is ${ProfileImageConfig.maxUploadSizeMB}MB` };
  return { valid: true };
}

// What the reduction needs of the window: decoding a picture and a square surface to draw and encode.
export interface ImageWorkshop {
  decode(file: Blob): Promise<{ image: CanvasImageSource; width: number; height: number }>;
  surface(size: number): ImageSurface;
}

export interface ImageSurface {
  // Draws the source square at (x, y) with the given side over the whole surface.
  drawSquare(image: CanvasImageSource, x: number, y: number, side: number): void;
  encode(type: string, quality: number): Promise<Blob | null>;
}

export const windowWorkshop: ImageWorkshop = {
  decode(file) {
    const address = URL.createObjectURL(file);
    return new Promise((resolve, reject) => {
      const image = new Image();
      image.onload = () => {
        URL.revokeObjectURL(address);
        resolve({ image, width: image.naturalWidth, height: image.naturalHeight });
      };
      image.onerror = () => {
        URL.revokeObjectURL(address);
        reject(new Error('Failed to load image'));
      };
      image.src = address;
    });
  },
  surface(size) {
    const canvas = document.createElement('canvas');
    canvas.width = size;
    canvas.height = size;
    const context = canvas.getContext('2d');
    return {
      drawSquare(image, x, y, side) {
        if (!context) return;
        context.imageSmoothingEnabled = true;
        context.imageSmoothingQuality = 'high';
        context.drawImage(image, x, y, side, side, 0, 0, size, size);
      },
      encode: (type, quality) => new Promise((resolve) => canvas.toBlob(resolve, type, quality)),
    };
  },
};

export async function optimizeProfileImage(file: Blob, workshop: ImageWorkshop = windowWorkshop): Promise<File> {
  const check = validateProfileImage(file);
  if (!check.valid) throw new Error(check.message);
  const { image, width, height } = await workshop.decode(file);
  const { maxDimension, targetSizeKB, minQuality, maxQuality, outputFormat } = ProfileImageConfig;
  const surface = workshop.surface(maxDimension);
  const side = Math.min(width, height);
  surface.drawSquare(image, (width - side) / 2, (height - side) / 2, side);

  const target = targetSizeKB * 1024;
  let quality = maxQuality;
  let result: Blob | null = null;
  // Whole hundredths, so that 0.9 minus five steps does not drift below 0.7 or past 0.6.
  for (let encodings = 0; encodings < MAX_ENCODINGS && quality >= minQuality; encodings++) {
    result = await surface.encode(outputFormat, quality);
    if (!result) throw new Error('Failed to create blob from canvas');
    if (result.size <= target) break;
    quality = Math.round((quality - QUALITY_STEP) * 100) / 100;
  }
  return new File([result!], 'profile.jpg', { type: 'image/jpeg' });
}
