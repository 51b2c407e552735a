// The start-up frame: the window controls and, while the launcher updates itself, one line.
import { WindowControls } from './WindowControls';

export function Splash({ version }: { version: string }) {
  return (
    <div className="app login-app" aria-busy="true">
      <WindowControls />
      {version ? <p className="splash-line">Updating Tarnwick to {version}...</p> : null}
    </div>
  );
}
