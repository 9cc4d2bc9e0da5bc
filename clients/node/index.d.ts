// Types of the inputsynth client for Node.js.
/// <reference types="node" />

import type { ChildProcess, StdioOptions } from 'node:child_process';

/** A key: a macOS key name or PC alias ("Return", "ctrl", "pgdn", "kVK_ANSI_A"), a single
 * character a US layout types with one key ("a", "A", "!"), or a key code from 0 to 65535. */
export type Key = string | number;
/** "left", "center" (or "middle"), "right", or a protocol button number. */
export type Button = string | number | bigint;
export type Coordinate = number | bigint;
export type Point = [Coordinate, Coordinate];

export interface StartOptions {
  /** The program, looked up on PATH when it holds no slash; "inputsynth" by default
   * ("inputsynth.exe" on Windows). */
  path?: string;
  env?: NodeJS.ProcessEnv;
  /** Descriptors 0 and up; the first must be "pipe" (or left out): it is the command pipe. */
  stdio?: StdioOptions & unknown[];
}

export interface ClickOptions {
  /** Where to move before clicking. */
  at?: Point | null;
  /** How many press and release pairs, written at once: 2 is a double click. */
  count?: number;
}

export interface DragOptions {
  button?: Button;
  start?: Point | null;
  steps?: number;
}

export class InputSynthError extends Error {}

export class ExitedError extends InputSynthError {
  /** The exit code, the negated signal number, or null when it is not known yet. */
  readonly status: number | null;
}

export class InputSynth {
  constructor(options?: StartOptions);
  readonly child: ChildProcess;
  /** Where the last move put the pointer; [0, 0] before the first one. */
  readonly position: [number, number];
  /** What this client holds pressed, in press order. */
  readonly held: Array<['key' | 'button', number]>;

  /** Releases what is held, ends the input, and resolves to the exit status once the program
   * has handled everything (typing included) and exited. */
  close(): Promise<number>;
  /** Writes one raw command line of tokens joined by spaces. */
  send(...tokens: string[]): void;
  releaseAll(): void;

  move(x: Coordinate, y: Coordinate): void;
  mouseDown(button?: Button): void;
  mouseUp(button?: Button): void;
  click(button?: Button, options?: ClickOptions): void;
  doubleClick(button?: Button, options?: Pick<ClickOptions, 'at'>): void;
  tripleClick(button?: Button, options?: Pick<ClickOptions, 'at'>): void;
  drag(x: Coordinate, y: Coordinate, options?: DragOptions): void;
  /** Positive scrolls up, negative down; a 32-bit signed count of lines. */
  scroll(dy: number): void;
  /** Positive scrolls right, negative left; -2147483647 to 2147483647 lines. */
  hscroll(dx: number): void;

  keyDown(key: Key): void;
  keyUp(key: Key): void;
  tap(key: Key): void;
  key(key: Key): void;
  /** Presses the keys in order, then releases them in reverse order. */
  hotkey(...keys: Key[]): void;
  /** Holds keys while fn runs, releasing them in reverse order when it returns or throws. */
  hold<T>(keys: Key[], fn: (synth: InputSynth) => T | Promise<T>): Promise<T>;
  /** Types any Unicode text; a line feed is typed as Return. */
  type(text: string): void;
}

export const KEYS: Readonly<Record<string, number>>;
export const ALIASES: Readonly<Record<string, string>>;
export const CHARS: Readonly<Record<string, string>>;
export const BUTTONS: Readonly<Record<string, number>>;
/** The key code of a key and whether shift must be held to type it. */
export function resolve(key: Key): [number, boolean];
export function keycode(key: Key): number;
export function describeStatus(status: number | null): string;
export const version: string;
