// TypeScript declarations of the imgop package's operations (imgop.js).
// An image is a Float32Array of width * height samples, row by row.

import type { RawLibrary } from "./index";

export class ImgopError extends Error {}
export class LibraryNotFoundError extends Error {}

export const SYSTEM_NAME: string;
/** The package's version, the library's project version. */
export const VERSION: string;
export function load(file?: string): RawLibrary;
export function candidates(): Array<[string, string]>;
export const ENTRY_POINTS: Readonly<Record<string, string>>;
export const EXTENSIONS: readonly string[];
export const SPLINE_ORDERS: Readonly<Record<SplineOrderName, number>>;
export const REFLECTIONS: Readonly<Record<Reflection, number>>;
export const RENAMED_REFLECTIONS: Readonly<Record<RenamedReflection, Reflection>>;
export const NORMS: Readonly<Record<Norm, number>>;

export type SplineOrderName = "nearest" | "linear" | "quadratic" | "cubic" | "quartic";
/** A spline order: its number 0-4 or its name. */
export type SplineOrder = 0 | 1 | 2 | 3 | 4 | SplineOrderName;
export type Reflection = "upside-down" | "left-right" | "both";
/** Earlier reflect mode names: "vertical" is now "upside-down", "horizontal" "left-right". */
export type RenamedReflection = "vertical" | "horizontal";
export type Norm = "linf" | "l1" | "l2";
export type Kernel = Float64Array | ArrayLike<number>;
export interface Out<T> {
  out?: T;
}
export interface Gradient {
  x: Float32Array;
  y: Float32Array;
}
export interface Tensor {
  xx: Float32Array;
  xy: Float32Array;
  yy: Float32Array;
}
export interface Eigen {
  large: Float32Array;
  small: Float32Array;
  orientation: Float32Array;
}
export interface EdgeCorner {
  edgeness: Float32Array;
  orientation: Float32Array;
  cornerness: Float32Array;
}
export interface Spectrum {
  real: Float32Array;
  imag: Float32Array;
}
export interface Colour {
  red: Float32Array;
  green: Float32Array;
  blue: Float32Array;
}
export interface Regions {
  labels: Float32Array;
  count: number;
}
export interface Warp extends Out<Float32Array> {
  order?: SplineOrder;
  background?: number | null;
}
export interface Edges extends Out<Float32Array> {
  edgeMarker?: number;
}

export function imageInfo(path: string): { width: number; height: number; bands: number };
export function readImage(
  path: string,
  options?: { mode?: "gray"; out?: Float32Array },
): { data: Float32Array; width: number; height: number };
export function readImage(
  path: string,
  options: { mode: "rgb"; out?: Colour },
): Colour & { width: number; height: number };
export function readImage(
  path: string,
  options?: { mode?: "gray" | "rgb"; out?: Float32Array | Colour },
): ({ data: Float32Array } | Colour) & { width: number; height: number };
/** Samples a file can be written from: values kept, as Python's write_image keeps them. */
export type Samples = Float32Array | Uint8Array | Uint16Array;
export function writeImage(
  path: string,
  image: Samples | { red: Samples; green: Samples; blue: Samples },
  width: number,
  height: number,
  options?: { rescale?: boolean },
): void;

export function convolve(
  src: Float32Array, width: number, height: number,
  kernel: Kernel, kernelWidth: number, kernelHeight: number, options?: Out<Float32Array>,
): Float32Array;
export function separableConvolve(
  src: Float32Array, width: number, height: number,
  kernelX: Kernel, kernelY: Kernel, options?: Out<Float32Array>,
): Float32Array;
export function gaussianSmoothing(src: Float32Array, width: number, height: number, scale: number, options?: Out<Float32Array>): Float32Array;
export function gaussianGradient(src: Float32Array, width: number, height: number, scale: number, options?: Out<Gradient>): Gradient;
export function gaussianGradientMagnitude(src: Float32Array, width: number, height: number, scale: number, options?: Out<Float32Array>): Float32Array;
export function laplacianOfGaussian(src: Float32Array, width: number, height: number, scale: number, options?: Out<Float32Array>): Float32Array;
export function hessianMatrixOfGaussian(src: Float32Array, width: number, height: number, scale: number, options?: Out<Tensor>): Tensor;
export function simpleSharpening(src: Float32Array, width: number, height: number, factor: number, options?: Out<Float32Array>): Float32Array;
export function gaussianSharpening(src: Float32Array, width: number, height: number, factor: number, scale: number, options?: Out<Float32Array>): Float32Array;
export function nonlinearDiffusion(src: Float32Array, width: number, height: number, edgeThreshold: number, scale: number, options?: Out<Float32Array>): Float32Array;

export function structureTensor(src: Float32Array, width: number, height: number, innerScale: number, outerScale: number, options?: Out<Tensor>): Tensor;
export function boundaryTensor(src: Float32Array, width: number, height: number, scale: number, options?: Out<Tensor>): Tensor;
export function boundaryTensor1(src: Float32Array, width: number, height: number, scale: number, options?: Out<Tensor>): Tensor;
export function gradientEnergyTensor(src: Float32Array, width: number, height: number, derivativeKernel: Kernel, smoothingKernel: Kernel, options?: Out<Tensor>): Tensor;
export function tensorEigenRepresentation(tensor: Tensor, width: number, height: number, options?: Out<Eigen>): Eigen;
export function tensorTrace(tensor: Tensor, width: number, height: number, options?: Out<Float32Array>): Float32Array;
export function tensorToEdgeCorner(tensor: Tensor, width: number, height: number, options?: Out<EdgeCorner>): EdgeCorner;
export function hourglassFilter(tensor: Tensor, width: number, height: number, sigma: number, rho: number, options?: Out<Tensor>): Tensor;

export function resize(
  src: Float32Array, width: number, height: number, destWidth: number, destHeight: number,
  options?: Out<Float32Array> & { order?: SplineOrder },
): Float32Array;
/** @deprecated The option method is now order. */
export function resize(
  src: Float32Array, width: number, height: number, destWidth: number, destHeight: number,
  options: Out<Float32Array> & { method: SplineOrder },
): Float32Array;
export function rotate(src: Float32Array, width: number, height: number, angle: number, options?: Warp): Float32Array;
export function affineWarp(src: Float32Array, width: number, height: number, matrix: Kernel, options?: Warp): Float32Array;
export function reflect(src: Float32Array, width: number, height: number, mode: Reflection, options?: Out<Float32Array>): Float32Array;
/** @deprecated "vertical" is now "upside-down" and "horizontal" is now "left-right". */
export function reflect(src: Float32Array, width: number, height: number, mode: RenamedReflection, options?: Out<Float32Array>): Float32Array;
export function fourierTransform(src: Float32Array, width: number, height: number, options?: Out<Spectrum>): Spectrum;

export function labelImage(src: Float32Array, width: number, height: number, options?: Out<Float32Array>): Regions;
export function watersheds(src: Float32Array, width: number, height: number, options?: Out<Float32Array>): Regions;
export function regionImageToCrackEdgeImage(labels: Float32Array, width: number, height: number, options?: Out<Float32Array> & { edgeMarker?: number }): Float32Array;
export function distanceTransform(src: Float32Array, width: number, height: number, options?: Out<Float32Array> & { background?: number; norm?: Norm }): Float32Array;
export function discErosion(src: Float32Array, width: number, height: number, radius: number, options?: Out<Float32Array>): Float32Array;
export function discDilation(src: Float32Array, width: number, height: number, radius: number, options?: Out<Float32Array>): Float32Array;
export function cannyEdgeImage(src: Float32Array, width: number, height: number, scale: number, threshold: number, options?: Edges): Float32Array;
export function differenceOfExponentialEdgeImage(src: Float32Array, width: number, height: number, scale: number, threshold: number, options?: Edges): Float32Array;
