// The launcher's own version and updates: a check on request, and Restart once one is downloaded.
import { useEffect, useState, type ReactNode } from 'react';
import { Icon, MODAL_HEADING_ID } from '../../ui';
import { selfUpdate } from '../selfUpdateLink';

type CheckState = 'idle' | 'checking' | 'uptodate' | 'error' | 'unavailable';

export function UpdatesDialog() {
  const ready = selfUpdate().useReady();
  const [version, setVersion] = useState('');
  const [check, setCheck] = useState<CheckState>('idle');
  const [found, setFound] = useState<string | null>(null);
  useEffect(() => {
    let current = true;
    void selfUpdate()
      .version()
      .then((v) => current && setVersion(v), () => {});
    return () => {
      current = false;
    };
  }, []);
  const downloaded = ready ?? found;
  const run = async () => {
    setCheck('checking');
    const answer = await selfUpdate().manualCheck();
    if (answer.kind === 'ready') {
      setFound(answer.version);
      setCheck('idle');
    } else setCheck(answer.kind);
  };
  let line: ReactNode;
  if (downloaded) line = `Version ${downloaded} is downloaded. Restart Tarnwick to use it.`;
  else if (check === 'checking') line = 'Checking for updates...';
  else if (check === 'error') line = 'Could not reach the update server. Try again later.';
  else if (check === 'unavailable') line = 'Checking for updates works in the installed app.';
  else if (check === 'uptodate')
    line = (
      <>
        <Icon name="check" size={15} className="ok-icon" /> Tarnwick is up to date.
      </>
    );
  else line = 'Updates install by themselves while Tarnwick is idle, and when it starts.';
  return (
    <div className="updates-dialog">
      <h2 id={MODAL_HEADING_ID}>Tarnwick Updates</h2>
      <dl className="pairs">
        <dt>Installed version</dt>
        <dd>{version}</dd>
        <dt>Channel</dt>
        <dd>Live</dd>
      </dl>
      <p className={check === 'error' && !downloaded ? 'dialog-note error' : 'dialog-note'}>{line}</p>
      <div className="dialog-buttons">
        {downloaded ? (
          <button type="button" className="btn-orange" onClick={() => void selfUpdate().install('click')}>
            Restart
          </button>
        ) : (
          <button type="button" className="btn-orange" disabled={check === 'checking'} onClick={() => void run()}>
            Check for Updates
          </button>
        )}
      </div>
    </div>
  );
}
