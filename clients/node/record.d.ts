import { ChildProcess } from 'node:child_process';

/** One line of a script: the runner's word for it and its arguments. */
export interface Action {
  kind: string;
  /** Numbers where they are numbers; each key of a `key` combination; a click's button. */
  args: Array<string | number>;
}

export interface Recording {
  child: ChildProcess;
  /** Ends the recorder's input; resolves to what it recorded. */
  stop(): Promise<Action[]>;
}

export interface RecordOptions {
  /** The recorder to run; `inputsynth-record` on PATH by default. */
  path?: string;
  /** Its options, such as `['--no-moves']` or `['--coalesce', '50']`. */
  args?: string[];
  env?: NodeJS.ProcessEnv;
}

/** Starts the recorder; resolves once it records. */
export function startRecording(options?: RecordOptions): Promise<Recording>;
/** The actions of a script's text, comments and blank lines left out. */
export function readActions(script: string): Action[];
