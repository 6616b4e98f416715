// The join flow's profile picture: chosen, checked, reduced in the window and uploaded at once.
import { Camera, User } from 'lucide-react';
import { useEffect, useRef, useState, type ChangeEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../components/ui/Button';
import { Spinner } from '../../components/ui/Spinner';
import { optimizeProfileImage, validateProfileImage } from './profileImage';

export function ProfilePhotoPicker({ onUpload }: { onUpload: (file: File) => Promise<unknown> }) {
  const { t } = useTranslation('community');
  const chooser = useRef<HTMLInputElement>(null);
  const [preview, setPreview] = useState<string | null>(null);
  const [optimizing, setOptimizing] = useState(false);
  const [uploading, setUploading] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => () => void (preview && URL.revokeObjectURL(preview)), [preview]);

  const choose = async (event: ChangeEvent<HTMLInputElement>) => {
    const input = event.currentTarget;
    const file = input.files?.[0];
    if (!file) return;
    setError(null);
    const check = validateProfileImage(file);
    if (!check.valid) {
      setError(check.message);
      input.value = '';
      return;
    }
    try {
      setOptimizing(true);
      const prepared = await optimizeProfileImage(file);
      setPreview(URL.createObjectURL(prepared));
      setOptimizing(false);
      setUploading(true);
      await onUpload(prepared);
    } catch (failure) {
      setError(failure instanceof Error && failure.message ? failure.message : 'Optimization failed');
    } finally {
      setOptimizing(false);
      setUploading(false);
      input.value = '';
    }
  };

  const busy = optimizing || uploading;
  const openChooser = () => chooser.current?.click();
  return (
    <div data-photo-picker="" className="flex flex-col items-center gap-2">
      <div className="relative h-24 w-24">
        {preview ? (
          <img src={preview} alt="Profile" className="h-24 w-24 rounded-full object-cover" />
        ) : (
          <span className="flex h-24 w-24 items-center justify-center rounded-full bg-muted text-muted-foreground">
            <User className="h-10 w-10" />
          </span>
        )}
        <button
          type="button"
          aria-label={t('onboarding.addPhoto')}
          disabled={busy}
          onClick={openChooser}
          className="absolute right-0 bottom-0 flex h-8 w-8 items-center justify-center rounded-full bg-brand-primary text-white disabled:opacity-70"
        >
          {busy ? <Spinner className="h-4 w-4" /> : <Camera className="h-4 w-4" />}
        </button>
      </div>
      <input ref={chooser} type="file" accept="image/jpeg,image/png,image/webp" className="hidden" data-photo-input="" onChange={choose} />
      {optimizing && <p className="text-sm text-muted-foreground">{t('onboarding.optimizing')}</p>}
      {uploading && <p className="text-sm text-muted-foreground">{t('onboarding.uploading')}</p>}
      {error && (
        <p data-photo-error="" className="text-sm text-destructive">
          {error}
        </p>
      )}
      {!busy && (
        <Button variant="ghost" size="sm" onClick={openChooser}>
          {preview ? t('onboarding.changePhoto') : t('onboarding.addPhoto')}
        </Button>
      )}
    </div>
  );
}
